#pragma once

#include "main/application.h"
#include "orders/send.h"
#include "webview/command.h"

namespace quorvane {

// The live order commands of the main window. Each reads its arguments, applies the window guard and replies once;
// the work runs as a task of the loop.
void run_live_send(CommandCall& call, Application& app);
void run_live_arm(CommandCall& call, Application& app);
void run_live_report_order(CommandCall& call, Application& app);
void run_live_reconcile_order(CommandCall& call, Application& app);

// What the order path needs of the program's states, which must all be there.
OrderServices order_services(Application& app);

}  // namespace quorvane
