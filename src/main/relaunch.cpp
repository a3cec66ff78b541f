#include "main/relaunch.h"

#include "platform/console.h"
#include "supervision/webview_recovery.h"

namespace quorvane {

// The script names the program only as a quoted, escaped path; where the system has no console interpreter the path
// is handed over as an argument, so that no character of it is read by a shell.
Result<void, std::pair<std::string, IoError>> start_relaunch(Files& files, const Path& data_dir, const Path& program,
                                                             Duration delay) {
  const Path script = data_dir / relaunch_script_file;
  if (auto written = files.write(script, build_relaunch_script(program.string(), whole_seconds(delay))); !written) {
    return tl::unexpected(std::pair(std::string("write_script"), written.error()));
  }
  if (auto started = run_relaunch_script(script, program, delay); !started) {
    return tl::unexpected(std::pair(std::string("spawn"), started.error()));
  }
  return {};
}

}  // namespace quorvane
