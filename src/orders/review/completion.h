#pragma once

#include <string>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "base/task.h"
#include "live/execution/records.h"
#include "orders/review/resume_review.h"

namespace quorvane {

// A stored record that the server reviewed, with its review as the server sent it.
struct ReviewedEntry {
  Record record;
  Json review;

  bool operator==(const ReviewedEntry&) const = default;
};

// The last stage of the resume review. Reads the context again (once more after 1 s on a passing failure), then, in
// one stretch under the bridge session, the live state and the store: checks that the unsettled records are still
// the reviewed ones, writes their resume receipts, sets aside those whose review does not let them resume, archives
// what is settled, builds the arming from the fresh context and installs it. Gives the new binding id; a failure
// installs nothing, though receipts written and files moved stay. Sets `counters.archived` on success only.
Task<Result<std::string>> resume_completion(LiveManager& live, HostBridge& bridge, const ResumeReviewRequest& request,
                                            std::vector<ReviewedEntry> reviewed, ReviewCounters& counters);

}  // namespace quorvane
