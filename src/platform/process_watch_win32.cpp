/*
 * Waits for processes known only by their id and settles which exit code to report for them. A
 * wait that sees the end stores the code in a map shared under a mutex. The final lookup prefers
 * the code its caller brings, then the one in the map, then the exit note, and falls back to 0.
 */
#include <map>
#include <mutex>

#include "platform/exit_note.h"
#include "platform/process_watch.h"
#include "platform/wide_text_win32.h"

namespace quorvane {
namespace {

// The codes of watched processes that have ended, as their handles told them; taken once each.
std::mutex seen_mutex;
std::map<ProcessId, ExitCode>& seen_codes() {
  // Never destroyed, so a wait or lookup during shutdown still finds a live map.
  static auto* const codes = new std::map<ProcessId, ExitCode>;
  return *codes;
}

class WindowsWatchedProcess final : public WatchedProcess {
 public:
  WindowsWatchedProcess(ProcessId id, Handle handle) : id_(id), handle_(std::move(handle)) {}

  ProcessId id() const override { return id_; }

  IoResult<bool> wait(std::optional<Duration> limit) override {
    // A negative limit becomes 0, a plain poll; cast as it stands, -1 ms would turn into INFINITE.
    const DWORD timeout_ms = limit ? static_cast<DWORD>(std::max<std::int64_t>(whole_ms(*limit), 0)) : INFINITE;
    const DWORD waited = ::WaitForSingleObject(handle_.get(), timeout_ms);
    if (waited == WAIT_TIMEOUT) return false;
    if (waited != WAIT_OBJECT_0) return fail(IoError::last());
    DWORD code = 0;
    if (::GetExitCodeProcess(handle_.get(), &code)) {
      const std::scoped_lock lock(seen_mutex);
      seen_codes()[id_] = static_cast<ExitCode>(code);
    }
    return true;
  }

 private:
  ProcessId id_;
  Handle handle_;
};

}  // namespace

IoResult<std::unique_ptr<WatchedProcess>> WatchedProcess::open(ProcessId id) {
  if (id == 0) return fail(IoError::from_os_code(ERROR_INVALID_PARAMETER));
  Handle handle(::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
  if (!handle) return fail(IoError::last());
  return std::make_unique<WindowsWatchedProcess>(id, std::move(handle));
}

// Windows tells every holder of a handle how the process ended, so the note only stands in where no handle saw the end.
ExitCode application_exit_code(Files& files, const Path& data_dir, ProcessId process, std::optional<ExitCode> seen) {
  // Taken before the early returns, so this happens even where another code wins.
  const std::optional<ExitCode> noted = take_exit_note(files, data_dir, process);
  if (seen) return *seen;
  {
    const std::scoped_lock lock(seen_mutex);
    if (const auto found = seen_codes().find(process); found != seen_codes().end()) {
      const ExitCode code = found->second;
      // Windows reuses ids, so a code left here could be reported for a later process.
      seen_codes().erase(found);
      return code;
    }
  }
  return noted.value_or(0);
}

ProcessId current_process_id() { return static_cast<ProcessId>(::GetCurrentProcessId()); }

IoResult<Path> current_executable() {
  std::wstring buffer(MAX_PATH, L'\0');
  while (true) {
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return fail(IoError::last());
    // A length equal to the buffer's size means the path was cut off. The buffer then doubles from
    // 260 up to 33,280 characters, the last size tried.
    if (length < buffer.size()) return Path(buffer.substr(0, length));
    if (buffer.size() >= 32'768) return fail(IoError::from_os_code(ERROR_FILENAME_EXCED_RANGE));
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace quorvane
