#pragma once

#include <functional>
#include <memory>

#include "base/json.h"
#include "platform/files.h"
#include "reports/report_state.h"
#include "update/updates_folder.h"

namespace quorvane {

// At start-up: reads and deletes applied.json, apply-result.txt and apply-stage.json in the updates folder, logs
// "update_outcome" and queues an "update_failed" report when the version did not change. Never fails.
void settle_finished_update(const Path& local_app_data, const std::shared_ptr<ReportState>& state);
// The same, queuing the report through `in_background` rather than on a thread of its own.
void settle_finished_update(const Path& local_app_data, const std::shared_ptr<ReportState>& state,
                            const std::function<void(std::function<void()>)>& in_background);

// Blocking work: deletes the edition's installers older than the running version and logs "update_cleanup".
void clean_old_installers(const Path& local_app_data, const std::shared_ptr<ReportState>& state, Edition edition);

}  // namespace quorvane
