#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/event_loop.h"
#include "base/result.h"
#include "platform/files.h"
#include "reports/report_state.h"
#include "webview/command.h"

namespace quorvane {

// What the command needs from the application that runs it.
struct ApplyUpdateHost {
  std::shared_ptr<ReportState> state;
  // The value of LOCALAPPDATA; empty when it is not set.
  Path local_app_data;
  // Gives up the single-instance claim, so that the relaunched program can start while this one ends.
  std::function<void()> release_single_instance;
  // Asks the framework to end the application with this code.
  std::function<void(int code)> exit_application;
};

// `path`: the installer as the connection host reported it; `via`: "start", "auto", "user" or "open". Checks that the
// installer lies in the updates folder, records the hand-over in applied.json, starts the update runner from the
// keeper copy (or the console script when that fails) and lets the application end. No window guard of its own: the
// command access table limits it to the main window.
void desktop_apply_update(CommandCall& call, EventLoop& loop, ApplyUpdateHost host);

}  // namespace quorvane
