#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/event_loop.h"
#include "base/result.h"
#include "reports/http_request.h"
#include "reports/report_entries.h"
#include "reports/report_state.h"
#include "update/updates_folder.h"
#include "webview/command.h"

namespace quorvane {

inline constexpr std::string_view download_unavailable = "download_unavailable";
inline constexpr std::string_view download_open_failed = "download_open_failed";

// "/api/downloads/windows", or ".../tarnwick" in the sibling edition.
std::string_view download_list_path(Edition edition);
// "/downloads/windows/<prefix><three numbers of 1 to 5 digits>-https-setup.exe".
bool is_accepted_installer_path(std::string_view path, Edition edition);

using HttpGet = std::function<Result<HttpReply, HttpFailure>(const Url& base, std::string_view path)>;
// Opens an address in the operator's browser; the failure text is "download_open_failed".
using ShellOpen = std::function<Result<>(const std::string& address)>;

// Blocking: asks the server for the current installer and opens its address, which must stay on the server's origin.
Result<> open_download_page(std::string_view server_origin, Edition edition, const HttpGet& get, const ShellOpen& open);

// The command: no arguments. Answers null, "download_unavailable", "download_open_failed" or the guard's error.
void desktop_open_download_page(CommandCall& call, EventLoop& loop, std::shared_ptr<ReportState> state,
                                const CallGuard& require_main_window, ShellOpen open);

}  // namespace quorvane
