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

// Linux throttles no process for power on its own account.
std::string_view turn_off_power_throttling() { return "unavailable"; }

}  // namespace quorvane
