/*
 * Thins out repeated host failures before they reach the log and the report queue. One monitor
 * thread receives messages from the channel and owns the table, so the table needs no lock. Each
 * failure passes through aggregation, which decides separately on a log line and on a report and
 * counts what it withholds. After each round a flush turns withheld reports into summaries; these
 * draw on the same process-wide budget as direct reports.
 */
#include "reports/host_failure.h"

#include <algorithm>
#include <array>
#include <limits>

#include "platform/threads.h"
#include "reports/failure_channel.h"

namespace quorvane {
namespace {

constexpr std::size_t table_limit = 256;
constexpr auto line_window = 60s;
constexpr auto budget_window = 600s;
constexpr std::uint32_t budget_reports = 8;
// Upper bound on one wait for a message. Due summaries, dropped events and the end of the state
// are noticed after this time even when no failure arrives.
constexpr auto idle_wait = 30s;

constexpr std::array<std::string_view, 11> routine_reads = {"sessions.current",
                                                            "feed.get",
                                                            "auth.heartbeat",
                                                            "live.snapshot",
                                                            "live.diagnostics",
                                                            "ai.follows",
                                                            "ai.league",
                                                            "live.orderResumeReviewBatch",
                                                            "live.betHistory",
                                                            "profile.get",
                                                            "live.executionResumeContext"};

// Whole seconds elapsed; a time after `now` lies inside every window.
bool lies_back(Instant then, Instant now, Duration window) { return now >= then && now - then >= window; }

// Stops at 4,294,967,295. Wrapping to 0 would make an entry look as if nothing had been withheld.
void saturating_increment(std::uint32_t& count) {
  if (count != std::numeric_limits<std::uint32_t>::max()) ++count;
}

// A true result has already spent one report, so ask only when a report will follow. The window is
// fixed, not sliding: it opens with a grant, allows 7 more, and refuses the ninth until 600 s
// after its start.
bool budget_grants(FailureTable& table, Instant now) {
  if (!table.budget_start || lies_back(*table.budget_start, now, budget_window)) {
    table.budget_start = now;
    table.budget_used = 1;
    return true;
  }
  if (table.budget_used < budget_reports) {
    ++table.budget_used;
    return true;
  }
  return false;
}

// Drops entries that have been quiet for 600 s and owe no summary. If the table is still full, the
// entry seen longest ago goes, whether or not it has withheld reports. The caller inserts one key
// afterwards, so the table stays within its limit.
void make_room(FailureTable& table, Instant now) {
  std::erase_if(table.entries, [&](const auto& item) {
    return item.second.report_suppressed == 0 && lies_back(item.second.last_seen, now, budget_window);
  });
  if (table.entries.size() < table_limit) return;
  const auto oldest = std::ranges::min_element(table.entries, [](const auto& left, const auto& right) {
    return left.second.last_seen < right.second.last_seen;
  });
  table.entries.erase(oldest);
}

void handle_event(FailureTable& table, ReportState& state, const FailureEvent& event, Instant now) {
  log_failure_event(state, event, aggregate_failure_event(table, event, now));
}

void monitor(const std::shared_ptr<FailureChannel>& channel, const std::weak_ptr<ReportState>& weak_state) {
  FailureTable table;
  while (true) {
    std::optional<FailureMessage> message = channel->receive(idle_wait);
    // The strong reference is taken after the wait and released at the end of the round. Holding
    // it while waiting would keep the state alive for as long as the thread runs. A message that
    // arrives after the state is gone is discarded.
    const std::shared_ptr<ReportState> state = weak_state.lock();
    if (!state) break;
    const Instant now = state->clock.now();
    if (message) {
      if (auto* request = std::get_if<HostLogRequest>(&*message)) {
        write_host_log(*state, request->event, std::move(request->fields));
      } else {
        handle_event(table, *state, std::get<FailureEvent>(*message), now);
      }
    }
    // The loss of events is treated as a failure of its own and goes through the same windows and
    // budget, so steady losses do not flood the log.
    if (const std::uint32_t dropped = take_dropped_failure_events(); dropped != 0) {
      handle_event(table, *state, build_failure_event("host_failure", "sink", "dropped", {{"dropped", dropped}}), now);
    }
    flush_failure_summaries(table, *state, now);
  }
  channel->close();
}

}  // namespace

// Events with the same key share one entry. A code is added only when it is a string, so failed
// resolves with different codes are limited independently.
std::string failure_key(const FailureEvent& event) {
  std::string key = event.flow + "|" + event.stage + "|" + event.reason;
  if (event.flow == "live_review" && event.reason == "resolve_failed") {
    const auto code = std::ranges::find(event.fields, "code", &FailureFields::value_type::first);
    if (code != event.fields.end() && code->second.is_string()) key += "|" + code->second.get<std::string>();
  }
  return key;
}

// Depends on flow, stage and reason alone. These are all part of the key, so replacing an entry's
// event by a newer one leaves its report window unchanged.
std::int64_t failure_suppress_secs(const FailureEvent& event) {
  if (event.flow == "bridge_queue" && event.stage == "expired" &&
      std::ranges::any_of(routine_reads,
                          [&](std::string_view method) { return event_token(method) == event.reason; })) {
    return 3600;
  }
  if (event.flow == "live_review" && (event.reason == "unlinked_review_mismatch" || event.reason == "resolve_failed")) {
    return 3600;
  }
  return 600;
}

FailureDecision aggregate_failure_event(FailureTable& table, const FailureEvent& event, Instant now) {
  const std::string key = failure_key(event);
  auto found = table.entries.find(key);
  if (found == table.entries.end()) {
    // Room is made before the insertion, so no erase can invalidate the iterator used below.
    if (table.entries.size() >= table_limit) make_room(table, now);
    found = table.entries.emplace(key, FailureEntry{.event = event, .last_seen = now}).first;
  }
  FailureEntry& entry = found->second;
  // The newest event replaces the stored one, so a later summary carries the latest fields.
  entry.event = event;
  entry.last_seen = now;

  FailureDecision decision;
  // A new key has no window and gets its line at once. With events at 0, 10, 59 and 60 s, lines
  // are written at 0 and 60 s, and the second one carries a suppressed count of 2.
  if (!entry.line_window_start || lies_back(*entry.line_window_start, now, line_window)) {
    decision.write_line = true;
    decision.line_suppressed = std::exchange(entry.line_suppressed, 0);
    entry.line_window_start = now;
  } else {
    saturating_increment(entry.line_suppressed);
  }

  const Duration report_window = std::chrono::seconds(failure_suppress_secs(event));
  // The budget is asked last, so an event inside its key's window costs nothing. When the budget
  // refuses, the window start stays as it was and a later event or flush can try again.
  if ((entry.report_window_start && !lies_back(*entry.report_window_start, now, report_window)) ||
      !budget_grants(table, now)) {
    saturating_increment(entry.report_suppressed);
  } else {
    decision.queue_report = true;
    decision.report_suppressed = std::exchange(entry.report_suppressed, 0);
    entry.report_window_start = now;
  }
  return decision;
}

// An entry whose first report was refused by the budget has no window start and is due as soon as
// the budget allows.
void flush_failure_summaries(FailureTable& table, ReportState& state, Instant now) {
  std::vector<std::pair<FailureEvent, std::uint32_t>> due;
  for (auto& [key, entry] : table.entries) {
    if (entry.report_suppressed == 0) continue;
    const Duration window = std::chrono::seconds(failure_suppress_secs(entry.event));
    if (entry.report_window_start && !lies_back(*entry.report_window_start, now, window)) continue;
    // The budget is shared by all keys, so once it refuses, the remaining entries would be refused
    // too. They keep their counts for a later flush.
    if (!budget_grants(table, now)) break;
    // The summary opens a new report window, and taking the count resets it, so the same events
    // are not summarised twice.
    entry.report_window_start = now;
    due.emplace_back(entry.event, std::exchange(entry.report_suppressed, 0));
  }
  for (const auto& [event, count] : due) queue_failure_report(state, event, count, count);
}

void start_host_failure_monitor(const std::shared_ptr<ReportState>& state) {
  auto channel = std::make_shared<FailureChannel>();
  // The channel is installed before the thread starts. If the start then fails it has no reader,
  // which is why it is closed below.
  if (!install_failure_channel(channel)) return;
  const std::weak_ptr<ReportState> weak_state = state;
  if (!start_thread("host-failure", [channel, weak_state] { monitor(channel, weak_state); })) channel->close();
}

}  // namespace quorvane
