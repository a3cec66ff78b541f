#pragma once

#include "main/application.h"
#include "webview/command.h"

namespace quorvane {

// The commands of the vendor window and its page feed. Each extracts its arguments, applies its window check and
// replies once.
void run_live_open(CommandCall& call, Application& app);
void run_live_close(CommandCall& call, Application& app);
void run_live_focus(CommandCall& call, Application& app);
void run_live_reenter(CommandCall& call, Application& app);
void run_live_speed_enter(CommandCall& call, Application& app);
// Runs at once, on the thread that delivers the page's messages.
void run_live_publish(CommandCall& call, Application& app);

}  // namespace quorvane
