#include <windows.h>

#include "platform/priority.h"

namespace quorvane {
namespace {

bool throttling_off(ULONG mask) {
  PROCESS_POWER_THROTTLING_STATE state{
      .Version = PROCESS_POWER_THROTTLING_CURRENT_VERSION, .ControlMask = mask, .StateMask = 0};
  return ::SetProcessInformation(::GetCurrentProcess(), ProcessPowerThrottling, &state, sizeof state) != 0;
}

}  // namespace

bool raise_own_priority() {
  return ::SetPriorityClass(::GetCurrentProcess(), HIGH_PRIORITY_CLASS) != 0 &&
         ::GetPriorityClass(::GetCurrentProcess()) == HIGH_PRIORITY_CLASS;
}

// Systems before Windows 11 know only the execution speed part.
std::string_view turn_off_power_throttling() {
  if (throttling_off(PROCESS_POWER_THROTTLING_EXECUTION_SPEED | PROCESS_POWER_THROTTLING_IGNORE_TIMER_RESOLUTION)) {
    return "full";
  }
  if (throttling_off(PROCESS_POWER_THROTTLING_EXECUTION_SPEED)) return "speed";
  return "unavailable";
}

}  // namespace quorvane
