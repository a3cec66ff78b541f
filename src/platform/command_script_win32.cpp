#include <windows.h>

#include "platform/command_script.h"

namespace quorvane {
namespace {

bool plain_file_name(const std::wstring& name) {
  if (name.empty()) return false;
  for (const wchar_t c : name) {
    const bool plain = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'-' ||
                       c == L'_' || c == L'.';
    if (!plain) return false;
  }
  return true;
}

}  // namespace

// The script holds the program's path and the wait; the interpreter reads it from its working folder.
IoResult<> start_relaunch_script(const Path& script, const Path&, Duration) {
  const std::wstring name = script.filename().native();
  if (!plain_file_name(name) || !script.has_parent_path()) return fail(IoError::from_os_code(ERROR_INVALID_NAME));
  std::wstring system(MAX_PATH, L'\0');
  const UINT length = ::GetSystemDirectoryW(system.data(), static_cast<UINT>(system.size()));
  if (length == 0 || length >= system.size()) return fail(IoError::last());
  system.resize(length);
  const std::wstring interpreter = system + L"\\cmd.exe";
  std::wstring line = L"\"" + interpreter + L"\" /d /c " + name;
  const std::wstring folder = script.parent_path().native();
  STARTUPINFOW start{.cb = sizeof(STARTUPINFOW)};
  PROCESS_INFORMATION created{};
  constexpr DWORD flags = CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP | DETACHED_PROCESS | CREATE_UNICODE_ENVIRONMENT;
  // It leaves a job that may hold this process, where the job allows it, so that it outlives this process.
  const auto create = [&](DWORD extra) {
    return ::CreateProcessW(interpreter.c_str(), line.data(), nullptr, nullptr, FALSE, flags | extra, nullptr,
                            folder.c_str(), &start, &created) != 0;
  };
  if (!create(CREATE_BREAKAWAY_FROM_JOB) && !create(0)) return fail(IoError::last());
  ::CloseHandle(created.hThread);
  ::CloseHandle(created.hProcess);
  return {};
}

}  // namespace quorvane
