#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "platform/files.h"

namespace quorvane {

using ProcessId = std::uint32_t;

// As Windows has them. An end by signal N reads as `signal_exit_base + N`, which lies in the range of crashes.
using ExitCode = std::uint32_t;
inline constexpr ExitCode signal_exit_base = 0xC000'F000;

enum class ProcessPipes {
  // The standard streams lead to the null device.
  none,
  standard_streams,
  // The input and the output are a browser's debugging pipe; the error output is its standard one.
  browser_pipe,
};

enum class ProcessLifetime {
  // Killed when this process ends, however it ends. Start it from the main thread.
  ends_with_parent,
  // Outlives this process.
  detached,
};

struct ProcessOptions {
  // Run as it is: there is no shell and no search.
  Path program;
  std::vector<std::string> arguments;
  // Set on top of this process's own environment.
  std::vector<std::pair<std::string, std::string>> environment;
  // Empty for this process's own.
  Path working_directory;
  ProcessPipes pipes = ProcessPipes::none;
  ProcessLifetime lifetime = ProcessLifetime::detached;
};

enum class ProcessOutput { output, error_output };

// A child process, through calls that block; each stream and the wait may have a thread of its own. The child inherits
// nothing but its pipes. Destroying this object leaves the child running.
class Process {
 public:
  static IoResult<std::unique_ptr<Process>> start(const ProcessOptions& options);

  virtual ~Process() = default;

  virtual ProcessId id() const = 0;

  // The next bytes that arrive; empty at the end of the stream.
  virtual std::string read(ProcessOutput stream) = 0;
  virtual IoResult<> write(std::string_view bytes) = 0;
  virtual void close_input() = 0;

  // Nothing when the child still runs after `limit`; without a limit it waits to the end.
  virtual IoResult<std::optional<ExitCode>> wait(std::optional<Duration> limit) = 0;
  // Kills the child and the processes it started. Harmless after its end.
  virtual IoResult<> kill() = 0;
};

}  // namespace quorvane
