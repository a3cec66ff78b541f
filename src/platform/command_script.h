#pragma once

#include <string>
#include <string_view>

#include "base/clock.h"
#include "platform/files.h"

namespace quorvane {

// A path as a double-quoted argument of the Windows command interpreter: "%" doubled, so that nothing in it expands,
// and characters that no file name may hold, or that end the quotes, dropped. Inside the quotes "&", "|" and "^" are
// plain characters. A script that holds such a path begins with `chcp 65001`, so that text beyond ASCII reads as the
// UTF-8 it was written in.
std::string quoted_script_path(std::string_view path);

// Starts the relaunch script `script`, which starts `program` again after `delay`, detached and without a window. On
// Windows the command interpreter is given only the script's own file name and runs in the script's folder, so that
// the folder's name, whatever it holds, never passes through the interpreter's parsing; the script's name must be a
// plain one. Where there is no command interpreter a shell waits and starts `program`, which it is given as an
// argument, and the script is not read.
IoResult<> start_relaunch_script(const Path& script, const Path& program, Duration delay);

}  // namespace quorvane
