#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/json.h"
#include "platform/io_error.h"
#include "reports/host_log.h"
#include "reports/report_state.h"

namespace quorvane {

// The caller's fields of a failure: any keys and values, filtered by `build_failure_event`.
using FailureFields = std::vector<std::pair<std::string, Json>>;

// What went wrong, as a flow, a stage within it and a reason, each an event token, with at most eight scalar fields.
struct FailureEvent {
  std::string flow;
  std::string stage;
  std::string reason;
  FailureFields fields;

  bool operator==(const FailureEvent&) const = default;
};

// Asks the host-failure thread to write exactly this event-log line, without suppression.
struct HostLogRequest {
  std::string event;
  LogFields fields;
};

using FailureMessage = std::variant<FailureEvent, HostLogRequest>;

// What `log_failure_event` writes for one event.
struct FailureDecision {
  bool write_line = false;
  // Lines of the same key withheld since the last one written.
  std::uint32_t line_suppressed = 0;
  bool queue_report = false;
  // Reports of the same key withheld since the last one queued.
  std::uint32_t report_suppressed = 0;

  bool operator==(const FailureDecision&) const = default;
};

struct IoErrorDetail {
  // "notfound", "permissiondenied", ...
  std::string kind;
  std::optional<int> os_code;
};

// Trimmed, the first 24 characters, lower case, every character but a-z, 0-9, ".", "_" and "-" turned into "_";
// "-" when empty.
std::string event_token(std::string_view text);

IoErrorDetail io_error_detail(const IoError& error);
// "error" = the kind and "os" = the code, or "-".
LogFields io_error_log_fields(const IoError& error);

// Never fails: pairs that break the rules are dropped.
FailureEvent build_failure_event(std::string_view flow, std::string_view stage, std::string_view reason,
                                 FailureFields fields = {});

// Hands the message to the host-failure thread without ever waiting. Dropped silently before the thread was started
// and after it ended; dropped and counted while its channel is full.
void send_failure_event(FailureMessage message);

// The usual way for the running application: suppressed on the host-failure thread.
void record_failure(std::string_view flow, std::string_view stage, std::string_view reason, FailureFields fields = {});

// Writes the line and queues the report at once on the calling thread, through a fresh context on `data_dir`,
// without suppression: for start-up, the keeper, the update runner and the update steps.
void record_failure_now(const Path& data_dir, std::string_view flow, std::string_view stage, std::string_view reason,
                        FailureFields fields = {}, Files& files = system_files(), Clock& clock = system_clock());

void log_failure_event(ReportState& state, const FailureEvent& event, const FailureDecision& decision);
void queue_failure_report(ReportState& state, const FailureEvent& event, std::uint32_t count, std::uint32_t suppressed);

// Messages lost on a full channel since the host-failure thread last looked.
std::uint32_t take_dropped_failure_events();

}  // namespace quorvane
