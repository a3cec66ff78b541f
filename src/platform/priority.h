#pragma once

#include <string_view>

#include "platform/process.h"

namespace quorvane {

// Gives this process the system's high priority; true only when reading it back shows it applied.
bool raise_own_priority();

// How far the system's power throttling of this process could be turned off: "full", "speed" (execution speed
// alone) or "unavailable".
std::string_view turn_off_power_throttling();

// What raising another process of the browser gave: the high priority read back, and its power throttling off.
struct ProcessPriority {
  bool applied = false;
  bool throttling_off = false;
};

// Raises one process of the browser that shows the program's windows. A process that is not the browser's own, or
// that the system does not let this user raise, gives nothing applied.
ProcessPriority raise_process_priority(ProcessId id);

}  // namespace quorvane
