#include <poll.h>
#include <sys/syscall.h>

#include <array>

#include "platform/descriptor_posix.h"
#include "platform/exit_note.h"
#include "platform/process_watch.h"

namespace quorvane {
namespace {

class PosixWatchedProcess final : public WatchedProcess {
 public:
  PosixWatchedProcess(ProcessId id, Descriptor handle) : id_(id), handle_(std::move(handle)) {}

  ProcessId id() const override { return id_; }

  IoResult<bool> wait(std::optional<Duration> limit) override {
    pollfd ended{.fd = handle_.number(), .events = POLLIN};
    const int timeout_ms = limit ? static_cast<int>(std::max<std::int64_t>(whole_ms(*limit), 0)) : -1;
    const int ready = uninterrupted([&] { return ::poll(&ended, 1, timeout_ms); });
    TRY(checked(ready));
    return ready > 0;
  }

 private:
  ProcessId id_;
  Descriptor handle_;
};

}  // namespace

IoResult<std::unique_ptr<WatchedProcess>> WatchedProcess::open(ProcessId id) {
  if (id == 0) return fail(IoError::from_os_code(ESRCH));
  Descriptor handle(static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(id), 0)));
  TRY(checked(handle.number()));
  return std::make_unique<PosixWatchedProcess>(id, std::move(handle));
}

// Only the parent learns how a process ended, and a kill leaves no note: an ordinary close.
ExitCode application_exit_code(Files& files, const Path& data_dir, ProcessId process, std::optional<ExitCode>) {
  return take_exit_note(files, data_dir, process).value_or(0);
}

ProcessId current_process_id() { return static_cast<ProcessId>(::getpid()); }

IoResult<Path> current_executable() {
  std::array<char, 4096> buffer{};
  const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  TRY(checked(length));
  if (static_cast<std::size_t>(length) >= buffer.size()) return fail(IoError::from_os_code(ENAMETOOLONG));
  return Path(std::string(buffer.data(), static_cast<std::size_t>(length)));
}

}  // namespace quorvane
