#pragma once

#include <cstdint>
#include <string_view>

#include "base/json.h"
#include "reports/report_state.h"

namespace quorvane {

// Queues a "repeated_crash" report at most once an hour, as the marker file `marker_name` of the data folder records.
void report_repeated_crash(ReportState& state, std::string_view marker_name, std::uint32_t count, Json context);

}  // namespace quorvane
