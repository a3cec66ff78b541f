#include <sys/resource.h>

#include <cerrno>

#include "platform/priority.h"

namespace quorvane {
namespace {

// The nice value that stands for the high priority class.
constexpr int high_priority = -10;

}  // namespace

bool raise_own_priority() {
  if (::setpriority(PRIO_PROCESS, 0, high_priority) != 0) return false;
  errno = 0;
  const int now = ::getpriority(PRIO_PROCESS, 0);
  return errno == 0 && now == high_priority;
}

ProcessPriority raise_process_priority(ProcessId id) {
  if (id == 0) return {};
  const auto who = static_cast<id_t>(id);
  errno = 0;
  const int before = ::getpriority(PRIO_PROCESS, who);
  if (errno != 0) return {};
  // Raising needs a privilege that an ordinary user lacks; what was truly applied is read back.
  if (before != high_priority) (void)::setpriority(PRIO_PROCESS, who, high_priority);
  errno = 0;
  const int now = ::getpriority(PRIO_PROCESS, who);
  return {.applied = errno == 0 && now == high_priority, .throttling_off = false};
}

// Linux throttles no process for power on its own account.
std::string_view turn_off_power_throttling() { return "unavailable"; }

}  // namespace quorvane
