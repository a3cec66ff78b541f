/*
 * Builds the shared reporting context and derives its queue path.
 */
#include "reports/report_state.h"

namespace quorvane {

// `queue_path` reads `data_dir`, which must stay declared before it. The disk and clock are held
// by reference and must outlive the context.
ReportState::ReportState(Path data_folder, std::string origin, Files& disk, Clock& time)
    : data_dir(std::move(data_folder)),
      server_origin(std::move(origin)),
      queue_path(data_dir / "reports" / "pending.jsonl"),
      files(disk),
      clock(time) {}

std::shared_ptr<ReportState> new_report_state(Path data_dir, std::string server_origin, Files& files, Clock& clock) {
  return std::make_shared<ReportState>(std::move(data_dir), std::move(server_origin), files, clock);
}

}  // namespace quorvane
