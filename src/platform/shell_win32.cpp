#include <windows.h>
// Both need windows.h before them.
#include <objbase.h>
#include <shellapi.h>

#include "platform/shell.h"
#include "platform/wide_text_win32.h"

namespace quorvane {

ShellOpenOutcome open_in_shell(const std::string& target) {
  // The shell may hand the address to a handler that needs a single-threaded apartment on this thread.
  const HRESULT prepared = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const std::wstring wide = widened(target);
  // A value above 32 is success; below it is the shell's own error code.
  const auto value =
      reinterpret_cast<INT_PTR>(::ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (SUCCEEDED(prepared)) ::CoUninitialize();
  const bool opened = value > 32;
  return {.opened = opened,
          .code = opened ? 0U : static_cast<std::uint32_t>(value),
          .com = static_cast<std::int32_t>(prepared)};
}

}  // namespace quorvane
