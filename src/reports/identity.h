#pragma once

#include "reports/report_state.h"

namespace quorvane {

// identity.json in the data folder: {"username":…,"deviceId":…}. Every problem reads as an empty identity; the values
// pass `clean_context_value`.
Identity read_identity_file(Files& files, const Path& data_dir);

// The cached identity, loaded from the file on first use by this context.
Identity current_identity(ReportState& state);

}  // namespace quorvane
