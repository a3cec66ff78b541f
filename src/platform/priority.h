#pragma once

#include <string_view>

#include "platform/process.h"

namespace quorvane {

// Gives this process the system's high priority; true only when reading it back shows it applied.
bool raise_own_priority();

// How far the system's power throttling of this process could be turned off: "full", "speed" (execution speed
// alone) or "unavailable".
std::string_view turn_off_power_throttling();

// What raising another process came to.
struct ProcessBoost {
  // The process could be opened and its program file is named as asked; nothing else was tried otherwise.
  bool matched = false;
  // It runs at the high priority class now: already, or since this call.
  bool high_priority = false;
  // One of the two requests that turn its power throttling off went through.
  bool throttling_off = false;
};

// Gives process `id` the high priority class and turns its power throttling off, as for this process, when the file
// name of its program equals `program_name` ignoring ASCII case. A process already at the high class is left as it is.
ProcessBoost raise_process_priority(ProcessId id, std::string_view program_name);

}  // namespace quorvane
