#pragma once

#include <string_view>

namespace quorvane {

// Gives this process the system's high priority; true only when reading it back shows it applied.
bool raise_own_priority();

// How far the system's power throttling of this process could be turned off: "full", "speed" (execution speed
// alone) or "unavailable".
std::string_view turn_off_power_throttling();

}  // namespace quorvane
