#pragma once

#include "base/event_loop.h"
#include "base/json.h"
#include "main/application.h"
#include "reports/report_state.h"
#include "webview/command.h"

namespace quorvane {

// The compact text of identity.json: both keys, in this order, null for a value that is absent.
std::string identity_file_text(const Identity& identity);

// Puts the cleaned values into the cache of `reports` at once, and brings identity.json in line with them: written
// whole when a value is present, deleted when neither is. A call that changes nothing writes and logs nothing.
// Returns whether the file work succeeded; blocks on the disk.
bool apply_identity(ReportState& reports, const Json& username, const Json& device_id);

// `username` and `deviceId`: any JSON, absent and null alike. Answers null after the file work, whatever its
// outcome, or the guard's error.
void desktop_set_identity(CommandCall& call, EventLoop& loop, std::shared_ptr<ReportState> reports);

void run_desktop_set_identity(CommandCall& call, Application& app);

}  // namespace quorvane
