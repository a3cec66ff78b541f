#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "base/clock.h"
#include "reports/failure.h"
#include "reports/report_state.h"

namespace quorvane {

struct FailureEntry {
  FailureEvent event;
  Instant last_seen{};
  std::optional<Instant> line_window_start;
  std::optional<Instant> report_window_start;
  std::uint32_t line_suppressed = 0;
  std::uint32_t report_suppressed = 0;
};

// The suppression state of the host-failure thread, which alone touches it.
struct FailureTable {
  // At most 256 keys.
  std::unordered_map<std::string, FailureEntry> entries;
  std::optional<Instant> budget_start;
  std::uint32_t budget_used = 0;
};

// "flow|stage|reason", with the code of a review that failed to resolve added.
std::string failure_key(const FailureEvent& event);
// 3,600 s for the routine reads that expire in the bridge queue and for review mismatches, else 600 s.
std::int64_t failure_suppress_secs(const FailureEvent& event);

// One line per key per 60 s; one report per key per report window, and at most 8 per 600 s for the whole process.
FailureDecision aggregate_failure_event(FailureTable& table, const FailureEvent& event, Instant now);
// Queues a summary report for each key whose withheld reports are due, while the budget lasts.
void flush_failure_summaries(FailureTable& table, ReportState& state, Instant now);

// Creates the failure channel and starts the "host-failure" thread, once per process; later calls do nothing. The
// thread ends when `state` is gone.
void start_host_failure_monitor(const std::shared_ptr<ReportState>& state);

}  // namespace quorvane
