#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/event_loop.h"
#include "base/json.h"
#include "base/result.h"
#include "reports/report_queue.h"
#include "reports/report_state.h"
#include "webview/command.h"

namespace quorvane {

// The inner kinds of "app_error" reports, and the only kinds that `queue_reports` takes.
inline constexpr std::array<std::string_view, 20> report_kinds = {
    "boot_failed",          "bridge_closed",      "ui_crash",         "unhandled_error",     "unhandled_rejection",
    "room_settings_failed", "evolution_no_rooms", "evo_upkeep_stuck", "vendor_nav_blocked",  "webview_crashed",
    "repeated_crash",       "host_panic",         "evo_balance_zero", "vendor_open_failed",  "host_failure",
    "update_failed",        "vendor_parked",      "evo_order_failed", "evo_session_expired", "vendor_page_stuck"};

inline constexpr std::string_view queue_unavailable = "queue_unavailable";

struct BuiltReport {
  QueuedReport report;
  // The entry's own `id` when it is 8 to 64 of [0-9A-Za-z_-].
  std::optional<std::string> suppression_key;
};

// One entry of the page or of a native module; nothing, after recording why, when it breaks a rule.
std::optional<BuiltReport> report_entry_from_json(const Json& entry, std::int64_t now_unix_ms,
                                                  std::string_view os_version, const Identity& identity);

// The one door for reports described as JSON: an array of at most 10 entries counts. Blocks on the disk and the queue
// lock, so code on the event loop runs it as blocking work. Gives the accepted count or "queue_unavailable".
Result<std::uint32_t> queue_reports(ReportState& state, const Json& entries);

// Refuses a call that does not come from the main window, with the text to answer.
using CallGuard = std::function<Result<>(const CommandCall& call)>;

// `entries`: any JSON. Answers the accepted count, the guard's error or "queue_unavailable".
void desktop_report_offline(CommandCall& call, EventLoop& loop, std::shared_ptr<ReportState> state,
                            const CallGuard& require_main_window);

}  // namespace quorvane
