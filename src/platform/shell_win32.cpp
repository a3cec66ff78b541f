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
  SHELLEXECUTEINFOW execute{.cbSize = sizeof(SHELLEXECUTEINFOW),
                            .fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI,
                            .lpVerb = L"open",
                            .lpFile = wide.c_str(),
                            .nShow = SW_SHOWNORMAL};
  const bool opened = ::ShellExecuteExW(&execute) != 0;
  const auto code = opened ? 0U : static_cast<std::uint32_t>(::GetLastError());
  if (SUCCEEDED(prepared)) ::CoUninitialize();
  return {.opened = opened, .code = code, .com = static_cast<std::int32_t>(prepared)};
}

}  // namespace quorvane
