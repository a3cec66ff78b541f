#include <sys/resource.h>

#include <cerrno>
#include <filesystem>

#include "base/text.h"
#include "platform/priority.h"

namespace quorvane {
namespace {

// The nice value that stands for the high priority class.
constexpr int high_priority = -10;

// At the high class or above it already.
bool runs_high(id_t id) {
  errno = 0;
  const int now = ::getpriority(PRIO_PROCESS, id);
  return errno == 0 && now <= high_priority;
}

bool raise(id_t id) {
  if (::setpriority(PRIO_PROCESS, id, high_priority) != 0) return false;
  errno = 0;
  const int now = ::getpriority(PRIO_PROCESS, id);
  return errno == 0 && now == high_priority;
}

}  // namespace

bool raise_own_priority() { return raise(0); }

// Linux throttles no process for power on its own account.
std::string_view turn_off_power_throttling() { return "unavailable"; }

ProcessBoost raise_process_priority(ProcessId id, std::string_view program_name) {
  if (id == 0) return {};
  std::error_code error;
  const Path program = std::filesystem::read_symlink("/proc/" + std::to_string(id) + "/exe", error);
  if (error || !equals_ignoring_ascii_case(program.filename().string(), program_name)) return {};
  const auto process = static_cast<id_t>(id);
  return {.matched = true, .high_priority = runs_high(process) || raise(process)};
}

}  // namespace quorvane
