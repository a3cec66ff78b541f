#include <windows.h>

#include <array>
#include <string_view>

#include "platform/priority.h"

namespace quorvane {
namespace {

bool throttling_off(HANDLE process, ULONG mask) {
  PROCESS_POWER_THROTTLING_STATE state{
      .Version = PROCESS_POWER_THROTTLING_CURRENT_VERSION, .ControlMask = mask, .StateMask = 0};
  return ::SetProcessInformation(process, ProcessPowerThrottling, &state, sizeof state) != 0;
}

constexpr ULONG full_throttling_mask =
    PROCESS_POWER_THROTTLING_EXECUTION_SPEED | PROCESS_POWER_THROTTLING_IGNORE_TIMER_RESOLUTION;

// The executables of the Chromium-family browsers the program drives; a process id that the system has meanwhile
// given to another program is left alone.
bool is_browser_image(HANDLE process) {
  std::array<wchar_t, 4096> path{};
  DWORD length = static_cast<DWORD>(path.size());
  if (!::QueryFullProcessImageNameW(process, 0, path.data(), &length)) return false;
  std::wstring_view name(path.data(), length);
  if (const auto slash = name.find_last_of(L"\\/"); slash != std::wstring_view::npos) name.remove_prefix(slash + 1);
  constexpr std::array<std::wstring_view, 4> browsers{L"msedge.exe", L"msedgewebview2.exe", L"chrome.exe",
                                                      L"chromium.exe"};
  for (const std::wstring_view browser : browsers) {
    if (name.size() != browser.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i) {
      const wchar_t c = name[i] >= L'A' && name[i] <= L'Z' ? static_cast<wchar_t>(name[i] + 32) : name[i];
      same = c == browser[i];
    }
    if (same) return true;
  }
  return false;
}

}  // namespace

bool raise_own_priority() {
  return ::SetPriorityClass(::GetCurrentProcess(), HIGH_PRIORITY_CLASS) != 0 &&
         ::GetPriorityClass(::GetCurrentProcess()) == HIGH_PRIORITY_CLASS;
}

// Systems before Windows 11 know only the execution speed part.
std::string_view turn_off_power_throttling() {
  if (throttling_off(::GetCurrentProcess(), full_throttling_mask)) return "full";
  if (throttling_off(::GetCurrentProcess(), PROCESS_POWER_THROTTLING_EXECUTION_SPEED)) return "speed";
  return "unavailable";
}

ProcessPriority raise_process_priority(ProcessId id) {
  if (id == 0) return {};
  HANDLE process =
      ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_SET_INFORMATION, FALSE, static_cast<DWORD>(id));
  if (process == nullptr) return {};
  ProcessPriority outcome;
  if (is_browser_image(process)) {
    const bool set =
        ::GetPriorityClass(process) == HIGH_PRIORITY_CLASS || ::SetPriorityClass(process, HIGH_PRIORITY_CLASS) != 0;
    outcome.applied = set && ::GetPriorityClass(process) == HIGH_PRIORITY_CLASS;
    outcome.throttling_off = throttling_off(process, full_throttling_mask) ||
                             throttling_off(process, PROCESS_POWER_THROTTLING_EXECUTION_SPEED);
  }
  ::CloseHandle(process);
  return outcome;
}

}  // namespace quorvane
