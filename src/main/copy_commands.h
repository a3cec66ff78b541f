#pragma once

#include "main/application.h"
#include "webview/command.h"

namespace quorvane {

// live_copy_send {bridgeSessionId, request: {sessionId, deliveryId}}: reads its arguments, applies the window guard
// and runs the copy flow as a task of the loop, which replies once.
void run_live_copy_send(CommandCall& call, Application& app);

}  // namespace quorvane
