#include <windows.h>

#include <array>

#include "base/text.h"
#include "platform/priority.h"
#include "platform/wide_text_win32.h"

namespace quorvane {
namespace {

bool throttling_off(HANDLE process, ULONG mask) {
  PROCESS_POWER_THROTTLING_STATE state{
      .Version = PROCESS_POWER_THROTTLING_CURRENT_VERSION, .ControlMask = mask, .StateMask = 0};
  return ::SetProcessInformation(process, ProcessPowerThrottling, &state, sizeof state) != 0;
}

constexpr ULONG full_mask = PROCESS_POWER_THROTTLING_EXECUTION_SPEED | PROCESS_POWER_THROTTLING_IGNORE_TIMER_RESOLUTION;

// The part of the program's path after its last backslash or slash.
std::string program_file_name(HANDLE process) {
  std::array<wchar_t, 4096> path{};
  auto size = static_cast<DWORD>(path.size());
  if (!::QueryFullProcessImageNameW(process, 0, path.data(), &size)) return {};
  const std::wstring_view whole(path.data(), size);
  const std::size_t slash = whole.find_last_of(L"\\/");
  return narrowed(slash == std::wstring_view::npos ? whole : whole.substr(slash + 1));
}

}  // namespace

bool raise_own_priority() {
  return ::SetPriorityClass(::GetCurrentProcess(), HIGH_PRIORITY_CLASS) != 0 &&
         ::GetPriorityClass(::GetCurrentProcess()) == HIGH_PRIORITY_CLASS;
}

// Systems before Windows 11 know only the execution speed part.
std::string_view turn_off_power_throttling() {
  if (throttling_off(::GetCurrentProcess(), full_mask)) return "full";
  if (throttling_off(::GetCurrentProcess(), PROCESS_POWER_THROTTLING_EXECUTION_SPEED)) return "speed";
  return "unavailable";
}

ProcessBoost raise_process_priority(ProcessId id, std::string_view program_name) {
  if (id == 0) return {};
  const Handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_SET_INFORMATION, FALSE, id));
  if (!process || !equals_ignoring_ascii_case(program_file_name(process.get()), program_name)) return {};
  ProcessBoost boost{.matched = true};
  const bool set = ::GetPriorityClass(process.get()) == HIGH_PRIORITY_CLASS ||
                   ::SetPriorityClass(process.get(), HIGH_PRIORITY_CLASS) != 0;
  boost.high_priority = set && ::GetPriorityClass(process.get()) == HIGH_PRIORITY_CLASS;
  boost.throttling_off = throttling_off(process.get(), full_mask) ||
                         throttling_off(process.get(), PROCESS_POWER_THROTTLING_EXECUTION_SPEED);
  return boost;
}

}  // namespace quorvane
