#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"

namespace quorvane {

// The two console scripts of an update, by what they do.
enum class ConsoleScript {
  // Tells the user that an update runs and waits for the runner's end marker: paths = {done file}.
  update_window,
  // Waits, runs the installer, keeps its exit code and reopens the program: paths = {installer, result file,
  // application}.
  apply_update,
};

// Starts the script file `script` in a console window of its own, detached. Where the system has no console
// interpreter the same steps run in a shell with the paths as arguments, so no path is ever parsed as script text.
// The failure text is "os" and the system's error code.
Result<std::unique_ptr<Process>> run_cmd_script(const Path& script, ConsoleScript kind, const std::vector<Path>& paths);

// Starts the relaunch script file `script`, which waits and then opens the program again: without a window, in a
// process group of its own, detached from this process and, where it may, from its job. It is not waited for. Where the
// system has no console interpreter the same steps run in a shell: `delay`, then `application`.
IoResult<> run_relaunch_script(const Path& script, const Path& application, Duration delay);

}  // namespace quorvane
