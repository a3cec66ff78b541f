#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/json.h"
#include "base/result.h"
#include "base/task.h"
#include "live/execution/failure.h"
#include "live/execution/records.h"

// The review of one stored order that a batch did not settle, and the throttle of the background batch review.
namespace quorvane {

class HostBridge;
class LiveManager;

inline constexpr std::int64_t single_review_budget_ms = 5'000;

// Asks the server, on the bridge session `bridge_session_id`, for its review of the stored `record`. A record without
// a server order id is first linked through `live.orderReconciliationByClient`; one that does not link reports
// "live_review" / "single" / "resolve_failed" and answers "live_execution_reconciliation_required". Then
// `live.orderResumeReview`, whose reply must name the order asked for. Gives the reply, or the bridge's code as it
// came. `calls` counts the requests sent.
Task<Result<Json>> review_single_order(HostBridge& bridge, std::string bridge_session_id, Record record,
                                       std::uint32_t& calls, FailureSink report);

// How often the background review of unsettled orders may start.
inline constexpr Duration batch_review_interval = 300s;

// Starts the batch review on the bridge session `bridge_session_id`, unless one runs or one started less than 300 s
// ago (whole seconds; a last start in the future counts as too recent). Never waits. The order paths call it after
// each order they dispatched.
void maybe_start_batch_review(const std::shared_ptr<LiveManager>& live, const std::shared_ptr<HostBridge>& bridge,
                              std::string bridge_session_id);

}  // namespace quorvane
