#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/event_loop.h"
#include "base/result.h"
#include "platform/files.h"
#include "platform/process.h"
#include "reports/report_state.h"
#include "webview/command.h"

namespace quorvane {

struct RunnerStart {
  ProcessId id = 0;
  // Whether the runner named itself in the stage file within the wait.
  bool confirmed = false;
};

// Starts the update runner from the keeper copy and waits up to 3 s for it to name itself in the stage file. Blocks.
// The failure text says which step failed.
Result<RunnerStart> start_update_runner(const Path& data_dir, const Path& installer, Files& files, Clock& clock);

// Whether the stage file is an object whose "runnerPid" is `id`.
bool runner_named_in_stage(Files& files, const Path& stage_file, ProcessId id);

// What the command needs from the application that runs it.
struct ApplyUpdateHost {
  std::shared_ptr<ReportState> state;
  // The value of LOCALAPPDATA; empty when it is not set.
  Path local_app_data;
  // Gives up the single-instance claim, so that the relaunched program can start while this one ends.
  std::function<void()> release_single_instance;
  // Asks the framework to end the application with this code.
  std::function<void(int code)> exit_application;
  // The system's own when empty.
  std::function<Result<RunnerStart>(const Path& data_dir, const Path& installer)> start_runner;
  std::function<Result<>(const Path& script, const std::vector<Path>& paths)> open_console;
};

// `path`: the installer as the connection host reported it; `via`: "start", "auto", "user" or "open". Checks that the
// installer lies in the updates folder, records the hand-over in applied.json, starts the update runner from the
// keeper copy (or the console script when that fails) and lets the application end. No window guard of its own: the
// command access table limits it to the main window.
void desktop_apply_update(CommandCall& call, EventLoop& loop, ApplyUpdateHost host);

}  // namespace quorvane
