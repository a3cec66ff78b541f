#pragma once

#include "main/application.h"
#include "webview/command.h"

namespace quorvane {

// The two demo-input commands of the vendor window's page scripts.
void run_demo_native_action(CommandCall& call, Application& app);
void run_demo_native_stop(CommandCall& call, Application& app);

}  // namespace quorvane
