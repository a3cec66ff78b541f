#pragma once

#include <array>
#include <optional>

#include "base/clock.h"
#include "evolution/input/input_reports.h"
#include "evolution/upkeep/upkeep_status.h"
#include "reports/host_log.h"

namespace quorvane {

enum class UpkeepAlert { stuck, session_expired, balance_zero };

constexpr auto enum_names(UpkeepAlert) {
  return std::array{"evo_upkeep_stuck", "evo_session_expired", "evo_balance_zero"};
}

// The thirteen fields of the "evolution_upkeep" line for one reading, or for none.
LogFields upkeep_log_fields(const std::optional<Upkeep>& reading, Duration watched);

// The operator's words for the page's gate.
std::string upkeep_gate_label(const std::optional<Upkeep>& reading);

// Writes the alert's "evolution_upkeep" line and, with `send`, queues its report.
void record_upkeep_status(const InputReports& reports, UpkeepAlert alert, const std::optional<Upkeep>& reading,
                          Duration watched, bool resume, bool send);

}  // namespace quorvane
