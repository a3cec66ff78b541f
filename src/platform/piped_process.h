#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/event_loop.h"
#include "platform/process.h"

namespace quorvane {

// Called on the event loop, and never after the PipedProcess is destroyed. Any of them may be left empty. The exit may
// come before or after the ends of the streams.
struct ProcessEvents {
  // Empty bytes mark the end of the stream.
  std::function<void(std::string_view bytes)> on_output;
  std::function<void(std::string_view bytes)> on_error_output;
  std::function<void(IoError)> on_write_failed;
  std::function<void(ExitCode)> on_exit;
};

// A child process with pipes, as the event loop uses it: no call waits. Destroying it kills the child.
class PipedProcess {
 public:
  virtual ~PipedProcess() = default;

  virtual ProcessId id() const = 0;
  // Queued and written in order. A child that leaves 64 MiB unread counts as a failed write.
  virtual void write(std::string_view bytes) = 0;
  // Takes effect after what is queued.
  virtual void close_input() = 0;
  virtual void kill() = 0;
};

using ProcessStarter = std::function<IoResult<std::unique_ptr<PipedProcess>>(const ProcessOptions&, ProcessEvents)>;

// Starts real processes. `loop` must outlive them.
ProcessStarter system_process_starter(EventLoop& loop);

}  // namespace quorvane
