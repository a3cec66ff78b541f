#include <windows.h>

#include "platform/cpu_times.h"

namespace quorvane {

namespace {

std::uint64_t ticks_of(const FILETIME& time) {
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

}  // namespace

std::optional<SystemCpuTimes> read_system_cpu_times() {
  // Already in 100 ns units; the kernel time includes the idle time, as the header says.
  FILETIME idle{}, kernel{}, user{};
  if (!GetSystemTimes(&idle, &kernel, &user)) return std::nullopt;
  return SystemCpuTimes{.idle = ticks_of(idle), .kernel = ticks_of(kernel), .user = ticks_of(user)};
}

}  // namespace quorvane
