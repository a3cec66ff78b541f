#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/result.h"
#include "base/task.h"
#include "bridge/host_bridge.h"
#include "webview/command.h"

namespace quorvane {

// The arming of real play lives in a higher module, which lends the bridge's commands these. Each drops any arming
// and moves the execution generation on, so that no order admitted before goes out.
struct ArmingControl {
  std::function<void()> drop;
  // Also holds feed protection, which keeps the next arming away until it is lifted.
  std::function<void()> hold_feed_protection;
};

// What the four bridge commands need of the application.
struct BridgeCommandContext {
  HostBridge& bridge;
  std::string device_name;
  ArmingControl arming;
  // The main-window guard; its error text is the command's reply.
  std::function<Result<>(const CommandCall&)> require_main_window;
};

// Each reads its arguments first, then applies the guard, and sends exactly one reply.
//
// bridge_open {onEvent: a channel}: closes a running session ("replaced") or takes over the one that
// `desktop_bridge_reopen` started, drops the arming, starts the connection host and answers {sessionId, deviceName};
// `bridge_session_closed` while the application shuts down, `bridge_start_failed` when the host cannot start (the
// channel then has the close message with the exit facts).
Task<> bridge_open(CommandCall call, BridgeCommandContext context);
// bridge_write {sessionId, text, budgetMs}: queues one request line of the interface and answers null once it is
// written to the connection host. `auth.logout` and `auth.connect` drop the arming, `live.feedProtection.set` with
// `enabled` true holds feed protection.
Task<> bridge_write(CommandCall call, BridgeCommandContext context);
// bridge_close {sessionId}: closes that session ("parent_shutdown") and drops the arming; null, also for a session
// that has ended.
Task<> bridge_close(CommandCall call, BridgeCommandContext context);
// desktop_bridge_reopen: starts a new session for the next page load to take; `bridge_running` while one runs,
// "files_missing:<path>" or "<kind>:<error>" when the connection host cannot start.
Task<> desktop_bridge_reopen(CommandCall call, BridgeCommandContext context);

// Starts the connection host as the application starts, beside the browser, so that the first page finds it running:
// that page's `bridge_open` takes it over, and when it has ended by then, answers as if it had started it itself (the
// close message with the exit facts, and `bridge_start_failed` when it could not start). It logs and reports as any
// session does, and nothing more.
Task<> start_bridge_early(std::shared_ptr<HostBridge> bridge);

}  // namespace quorvane
