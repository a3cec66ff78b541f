#include "platform/console.h"
#include "platform/process_win32.h"
#include "platform/wide_text_win32.h"

namespace quorvane {
namespace {

// The script is named relative to its folder, which is the interpreter's working folder: the folder's name, whatever
// it holds, never passes through the interpreter's parsing.
bool plain_file_name(const std::wstring& name) {
  if (name.empty()) return false;
  for (const wchar_t c : name) {
    const bool plain = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'-' ||
                       c == L'_' || c == L'.';
    if (!plain) return false;
  }
  return true;
}

std::wstring system_folder() {
  std::wstring folder(MAX_PATH, L'\0');
  const UINT length = ::GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
  folder.resize(length < folder.size() ? length : 0);
  return folder;
}

}  // namespace

// The paths are already written into the script.
Result<std::unique_ptr<Process>> run_cmd_script(const Path& script, ConsoleScript, const std::vector<Path>&) {
  const std::wstring name = script.filename().native();
  if (!plain_file_name(name) || !script.has_parent_path()) return fail("os" + std::to_string(ERROR_INVALID_NAME));
  const std::wstring interpreter = system_folder() + L"\\cmd.exe";
  std::wstring line = L"\"" + interpreter + L"\" /d /v:off /c \"" + name + L"\"";
  STARTUPINFOW start{.cb = sizeof(STARTUPINFOW)};
  PROCESS_INFORMATION created{};
  const bool made = ::CreateProcessW(interpreter.c_str(), line.data(), nullptr, nullptr, FALSE,
                                     CREATE_NEW_CONSOLE | CREATE_UNICODE_ENVIRONMENT | CREATE_BREAKAWAY_FROM_JOB,
                                     nullptr, script.parent_path().c_str(), &start, &created) ||
                    ::CreateProcessW(interpreter.c_str(), line.data(), nullptr, nullptr, FALSE,
                                     CREATE_NEW_CONSOLE | CREATE_UNICODE_ENVIRONMENT, nullptr,
                                     script.parent_path().c_str(), &start, &created);
  if (!made) return fail("os" + std::to_string(::GetLastError()));
  ::CloseHandle(created.hThread);
  return adopt_process(created.hProcess, created.dwProcessId);
}

}  // namespace quorvane
