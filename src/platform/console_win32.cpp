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

// The interpreter's command line for a script in its working folder; /d keeps the user's AutoRun commands out.
std::wstring interpreter_line(const std::wstring& interpreter, std::wstring_view options, const std::wstring& name) {
  return L"\"" + interpreter + L"\" /d" + std::wstring(options) + L" /c \"" + name + L"\"";
}

}  // namespace

// The paths are already written into the script.
Result<std::unique_ptr<Process>> run_cmd_script(const Path& script, ConsoleScript, const std::vector<Path>&) {
  const std::wstring name = script.filename().native();
  if (!plain_file_name(name) || !script.has_parent_path()) return fail("os" + std::to_string(ERROR_INVALID_NAME));
  const std::wstring interpreter = system_folder() + L"\\cmd.exe";
  std::wstring line = interpreter_line(interpreter, L" /v:off", name);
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

// The script's own text holds the delay and the program's path.
IoResult<> run_relaunch_script(const Path& script, const Path&, Duration) {
  const std::wstring name = script.filename().native();
  if (!plain_file_name(name) || !script.has_parent_path()) return fail(IoError::from_os_code(ERROR_INVALID_NAME));
  const std::wstring interpreter = system_folder() + L"\\cmd.exe";
  std::wstring line = interpreter_line(interpreter, L"", name);
  // A console of its own without a window, rather than none: without a console `chcp` cannot set the code page in
  // which the interpreter reads the script's UTF-8 path, and `timeout` ends at once instead of waiting.
  constexpr DWORD flags = CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT;
  STARTUPINFOW start{.cb = sizeof(STARTUPINFOW)};
  PROCESS_INFORMATION created{};
  const auto create = [&](DWORD extra) {
    return ::CreateProcessW(interpreter.c_str(), line.data(), nullptr, nullptr, FALSE, flags | extra, nullptr,
                            script.parent_path().c_str(), &start, &created) != 0;
  };
  if (!create(CREATE_BREAKAWAY_FROM_JOB) && !create(0)) return fail(IoError::last());
  ::CloseHandle(created.hThread);
  ::CloseHandle(created.hProcess);
  return {};
}

}  // namespace quorvane
