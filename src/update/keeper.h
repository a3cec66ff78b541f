#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/clock.h"
#include "platform/files.h"
#include "platform/process.h"
#include "reports/report_state.h"

namespace quorvane {

inline constexpr std::size_t keeper_restart_limit = 6;

// 0xC0000000 to 0xCFFFFFFF, 70 (a failed start-up) and 101 (an unrecovered fault).
bool is_crash_exit(ExitCode code);
// "0x" and eight upper-case hexadecimal digits.
std::string exit_code_text(ExitCode code);

// keeper/watching-<pid> of the data folder: a keeper watches that application.
Path keeper_marker_path(const Path& data_dir, ProcessId application);
// app-last-start.txt of the data folder: unix milliseconds of the latest normal start.
Path last_start_path(const Path& data_dir);

// What the keeper's loop does to the world, so that a test can play it.
class KeeperWorld {
 public:
  virtual ~KeeperWorld() = default;

  // A started application, or the failure text of `spawn_detached`.
  struct Started {
    ProcessId id = 0;
  };
  virtual Result<Started> start_application(const Path& executable) = 0;
  // Nothing while it runs; its exit code once it has ended; an error when it cannot be waited for.
  virtual IoResult<std::optional<ExitCode>> poll_application() = 0;
  virtual void release_application() = 0;
};

// Restarts a crashed application within the keeper's limit of 6 in 30 minutes, with waits of 15 s to 5 minutes and,
// beyond the limit, one restart every 10 minutes with a repeated-crash report. Returns when a restarted application
// handed off to its own keeper, ended in the ordinary way, could not be started any more, or was started anew by
// somebody else.
void keeper_loop(const std::shared_ptr<ReportState>& state, const Path& executable, const Path& data_dir,
                 ExitCode exit_code);
void keeper_loop(const std::shared_ptr<ReportState>& state, const Path& executable, const Path& data_dir,
                 ExitCode exit_code, KeeperWorld& world);

// The whole keeper mode after its arguments were accepted: watches the application, logs how it ended and runs the
// loop after a crash. Returns the process exit code, 0.
int run_keeper(ProcessId application, const Path& executable, const Path& data_dir);

}  // namespace quorvane
