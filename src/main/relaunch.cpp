#include "main/relaunch.h"

#include "platform/console.h"
#include "supervision/webview_recovery.h"

namespace quorvane {

// The script names the program only as a quoted, escaped path; where the system has no console interpreter the path
// is handed over as an argument, so that no character of it is read by a shell.
Result<void, std::pair<std::string, IoError>> start_relaunch(Files& files, const Path& data_dir, const Path& program,
                                                             Duration delay) {
  auto script = write_relaunch_script(files, data_dir, program, whole_seconds(delay));
  if (!script) return tl::unexpected(script.error());
  if (auto started = run_relaunch_script(*script, program, delay); !started) {
    return tl::unexpected(std::pair(std::string("spawn"), started.error()));
  }
  return {};
}

}  // namespace quorvane
