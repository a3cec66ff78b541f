#include <array>
#include <csignal>
#include <cstdlib>

#include "base/text.h"
#include "platform/exit_note.h"
#include "platform/exit_note_folder.h"
#include "platform/process_watch.h"
#include "platform/wide_text_win32.h"

namespace quorvane {
namespace {

// Filled once before the handlers are installed, then only read, also while the process fails.
std::array<wchar_t, 32'768> note_path{};
bool note_armed = false;

// Makes no allocation, so that it can run from a failing process.
void write_note(ExitCode code) {
  std::array<char, 16> digits{};
  std::size_t count = 0;
  do {
    digits[digits.size() - 1 - count++] = static_cast<char>('0' + code % 10);
    code /= 10;
  } while (code != 0);
  const HANDLE file = ::CreateFileW(note_path.data(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  ::WriteFile(file, digits.data() + digits.size() - count, static_cast<DWORD>(count), &written, nullptr);
  ::CloseHandle(file);
}

LONG WINAPI on_unhandled_exception(EXCEPTION_POINTERS* exception) {
  write_note(static_cast<ExitCode>(exception->ExceptionRecord->ExceptionCode));
  return EXCEPTION_CONTINUE_SEARCH;
}

// This C runtime's abort would end the process with code 3, which reads as an ordinary close; it ends with the code
// of a failed process instead, as the newer runtimes' abort does.
void on_abort(int) {
  constexpr ExitCode fatal_application_exit = 0xC000'0409;
  write_note(fatal_application_exit);
  ::TerminateProcess(::GetCurrentProcess(), fatal_application_exit);
}

bool has_ended(ProcessId process) {
  const Handle handle(::OpenProcess(SYNCHRONIZE, FALSE, process));
  if (!handle) return ::GetLastError() == ERROR_INVALID_PARAMETER;
  return ::WaitForSingleObject(handle.get(), 0) == WAIT_OBJECT_0;
}

}  // namespace

void arm_exit_note(const Path& data_dir) {
  if (note_armed) return;
  const std::wstring path = exit_note_path(data_dir, current_process_id()).native();
  if (path.size() >= note_path.size()) return;
  std::error_code ignored;
  std::filesystem::create_directories(data_dir / "keeper", ignored);
  remove_ended_notes(data_dir / "keeper", has_ended);
  std::filesystem::remove(path, ignored);
  std::copy(path.begin(), path.end(), note_path.begin());
  note_armed = true;
  ::SetUnhandledExceptionFilter(on_unhandled_exception);
  std::signal(SIGABRT, on_abort);
}

void write_exit_note(ExitCode code) {
  if (note_armed) write_note(code);
}

}  // namespace quorvane
