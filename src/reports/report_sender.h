#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/json.h"
#include "base/result.h"
#include "reports/http_request.h"
#include "reports/report_queue.h"
#include "reports/report_state.h"

namespace quorvane {

inline constexpr std::string_view host_reports_path = "/api/client/host-reports";
inline constexpr std::size_t report_body_max_bytes = 32'768;

// The upload body of one queued report, before its size is capped.
Json build_report_body(std::string_view install_id, const QueuedReport& report, const Identity& identity,
                       std::int64_t now_unix_ms);
// Shortens the body's lists and texts in a fixed order until its text fits 32,768 bytes, or nothing more applies.
std::string capped_report_body(Json body);

// "app_error:ui_crash", or the kind.
std::string report_kind_label(const QueuedReport& report);

using HttpSend = std::function<Result<HttpReply, HttpFailure>(const Url& base, std::string body)>;

// The sender's own memory between cycles.
struct SenderPacing {
  // Upload attempts of the last 60 s; at most 20.
  std::deque<Instant> attempts;
  std::optional<Instant> paused_until;
};

// One look at the queue: uploads the waiting reports in order until one outcome stops the cycle.
void run_report_cycle(ReportState& state, SenderPacing& pacing, const HttpSend& send);

// Starts the thread "host-report-sender" once per context: a first cycle after 10 s, then one 60 s after the end of
// each. It ends when the context is gone.
void start_report_sender(const std::shared_ptr<ReportState>& state);

}  // namespace quorvane
