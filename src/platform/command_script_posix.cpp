#include <algorithm>
#include <memory>

#include "platform/command_script.h"
#include "platform/process.h"

namespace quorvane {

// The program's path is the shell's "$0" and the delay its "$1": neither is ever read as part of the shell's text.
IoResult<> start_relaunch_script(const Path&, const Path& program, Duration delay) {
  const IoResult<std::unique_ptr<Process>> started =
      Process::start({.program = "/bin/sh",
                      .arguments = {"-c", "sleep \"$1\"; exec \"$0\"", program.string(),
                                    std::to_string(std::max<std::int64_t>(0, whole_seconds(delay)))},
                      .lifetime = ProcessLifetime::detached});
  if (!started) return fail(started.error());
  return {};
}

}  // namespace quorvane
