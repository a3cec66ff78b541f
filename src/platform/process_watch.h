#pragma once

#include <memory>
#include <optional>

#include "base/clock.h"
#include "platform/files.h"
#include "platform/process.h"

namespace quorvane {

// A running process that this one did not start, watched until it ends.
class WatchedProcess {
 public:
  // Fails when there is no such process or it may not be watched.
  static IoResult<std::unique_ptr<WatchedProcess>> open(ProcessId id);

  virtual ~WatchedProcess() = default;

  virtual ProcessId id() const = 0;
  // Whether it has ended; waits at most `limit`, and without a limit to the end.
  virtual IoResult<bool> wait(std::optional<Duration> limit) = 0;
};

// The code an application ended with: where only the parent learns it, from the note it left (exit_note.h), else
// `seen`, as this process saw it. An application without a note closed in the ordinary way.
ExitCode application_exit_code(Files& files, const Path& data_dir, ProcessId process, std::optional<ExitCode> seen);

ProcessId current_process_id();
IoResult<Path> current_executable();

}  // namespace quorvane
