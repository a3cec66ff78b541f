#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"
#include "reports/report_state.h"

namespace quorvane {

struct LogField {
  // A constant of the caller, written unchanged.
  std::string key;
  // Already text; control characters become spaces, nothing else changes.
  std::string value;

  bool operator==(const LogField&) const = default;
};

using LogFields = std::vector<LogField>;

// Appends one line to logs/host.log of the data folder, and copies the lines of the key events to logs/host-key.log.
// Never fails toward the caller: a lost line is counted and reported by the next line that is written, as the event
// "log_dropped". Repeated `video_health` lines that carry nothing new are shortened. Callable from any thread.
void write_host_log(ReportState& state, std::string_view event, LogFields fields);

// "2026-03-01T08:15:02.047Z v0.20.127 pid=4312 event=identity user=set", without the line end.
std::string format_log_line(std::string_view time, ProcessId process, std::string_view event, const LogFields& fields);

}  // namespace quorvane
