#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>

#include "base/text.h"
#include "platform/exit_note.h"
#include "platform/exit_note_folder.h"
#include "platform/process_watch.h"

namespace quorvane {
namespace {

// Filled once before the handlers are installed, then only read, also from a signal handler.
std::array<char, 4096> note_path{};
bool note_armed = false;

constexpr std::array fatal_signals = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS, SIGTRAP};

// Safe in a signal handler: no allocation and no locks.
void write_note(ExitCode code) {
  std::array<char, 16> digits{};
  std::size_t count = 0;
  do {
    digits[digits.size() - 1 - count++] = static_cast<char>('0' + code % 10);
    code /= 10;
  } while (code != 0);
  const int file = ::open(note_path.data(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (file == -1) return;
  [[maybe_unused]] const ssize_t written = ::write(file, digits.data() + digits.size() - count, count);
  ::close(file);
}

void on_fatal_signal(int signal_number) {
  write_note(signal_exit_base + static_cast<ExitCode>(signal_number));
  // The handler was reset on entry, so this ends the process as the signal would have.
  ::raise(signal_number);
}

}  // namespace

void arm_exit_note(const Path& data_dir) {
  if (note_armed) return;
  const std::string path = exit_note_path(data_dir, current_process_id()).string();
  if (path.size() >= note_path.size()) return;
  std::error_code ignored;
  std::filesystem::create_directories(data_dir / "keeper", ignored);
  remove_ended_notes(data_dir / "keeper",
                     [](ProcessId process) { return ::kill(static_cast<pid_t>(process), 0) == -1 && errno == ESRCH; });
  std::filesystem::remove(path, ignored);
  std::copy(path.begin(), path.end(), note_path.begin());
  note_armed = true;

  // A stack of its own, so that an overflow of the main stack can still leave its note.
  static std::array<char, 65536> signal_stack;
  stack_t stack{.ss_sp = signal_stack.data(), .ss_flags = 0, .ss_size = signal_stack.size()};
  ::sigaltstack(&stack, nullptr);
  struct sigaction action{};
  action.sa_handler = on_fatal_signal;
  action.sa_flags = SA_RESETHAND | SA_ONSTACK;
  ::sigemptyset(&action.sa_mask);
  for (const int signal_number : fatal_signals) ::sigaction(signal_number, &action, nullptr);
}

void write_exit_note(ExitCode code) {
  if (note_armed) write_note(code);
}

}  // namespace quorvane
