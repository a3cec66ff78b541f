#pragma once

#include <functional>
#include <optional>
#include <string>

#include "base/json.h"
#include "base/result.h"
#include "base/task.h"
#include "bridge/host_bridge.h"
#include "live/live_manager.h"
#include "orders/limits.h"
#include "orders/review/resume_review.h"

// `live_arm`: disarms, hands the native side a report about the arming in force, or arms real play again after the
// resume review of the unsettled orders.
namespace quorvane {

// The command's arguments; every one but `enabled` may be absent or null.
struct ArmArguments {
  bool enabled = false;
  std::optional<std::string> bridge_session_id;
  std::optional<std::string> session_id;
  std::optional<std::string> binding_id;
  ArmingLimits limits;
  // Its presence selects the report.
  std::optional<ArmReport> report;
};

// The resume review, `resume_review` in the running program.
using ResumeReviewRun =
    std::function<Task<Result<std::string>>(LiveManager&, HostBridge&, ResumeReviewRequest, ReviewCounters&)>;

// The command's work after the window guard. Disarming always succeeds with null. A report answers null or the
// first refusal; a limit code among them ends the arming. An arm call drops the arming in force once the bridge
// session, the vendor window and the store pass, runs the review and answers {"bindingId", "arm"}, or tells the
// review's code in the arm phase "failed" and answers it.
Task<Result<Json>> live_arm(LiveManager& live, HostBridge& bridge, ArmArguments arguments,
                            ResumeReviewRun review = resume_review);

}  // namespace quorvane
