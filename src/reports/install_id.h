#pragma once

#include <string>

#include "reports/report_state.h"

namespace quorvane {

// The identifier of this installation, hyphenated lower case, kept in install-id of the data folder. Made and written
// on first need; a failed write is recorded and the new identifier used all the same. Computed once per context.
std::string install_id(ReportState& state);

}  // namespace quorvane
