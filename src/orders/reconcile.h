#pragma once

#include <string>

#include "base/json.h"
#include "base/result.h"
#include "base/task.h"
#include "bridge/host_bridge.h"
#include "live/live_manager.h"

// `live_reconcile_order`: how one order of the execution store stands with the server. Asking ends any arming, and
// the answer never releases the stored order.
namespace quorvane {

inline constexpr std::int64_t reconcile_budget_ms = 5'000;

// The command's work after the window guard. Refuses a session id that is not 32 hexadecimal digits
// ("live_invalid_order") and a bridge session that is not the open one ("bridge_session_closed"); then drops the
// arming, reads the server's context of the session, finds the record of the order in that session
// ("live_execution_record_not_found", "live_execution_record_ambiguous") and answers a verdict object: for a record
// that carries the server's order id, the server's reconciliation judged against it; for one that does not,
// "unlinked_local_record" when the context's account and device are the record's own, else "conflict".
Task<Result<Json>> reconcile_stored_order(LiveManager& live, HostBridge& bridge, std::string bridge_session_id,
                                          std::string session_id, std::string order_id);

}  // namespace quorvane
