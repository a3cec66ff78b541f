#include <windows.h>
// It needs windows.h before it.
#include <shellapi.h>

#include "platform/environment.h"
#include "platform/wide_text_win32.h"

namespace quorvane {

std::optional<std::string> environment_variable(const std::string& name) {
  const std::wstring wide_name = widened(name);
  std::wstring value(256, L'\0');
  while (true) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD length = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (length < value.size()) return narrowed(std::wstring_view(value.data(), length));
    value.resize(length);
  }
}

std::vector<std::string> program_arguments(int, char**) {
  int count = 0;
  LPWSTR* const words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (words == nullptr) return {};
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(narrowed(words[i]));
  ::LocalFree(words);
  return arguments;
}

}  // namespace quorvane
