#pragma once

#include <string_view>

#include "base/result.h"

namespace quorvane {

class LiveManager;

// Whether the arming in force was made on the bridge session `bridge_session_id` for the server session `session_id`
// under the current execution generation, and the store takes orders: "live_feed_protection_held" while feed
// protection holds, "live_binding_required" without an arming or its binding, "live_binding_mismatch" when one of the
// three differs, else the store's readiness.
Result<> check_binding(const LiveManager& live, std::string_view bridge_session_id, std::string_view session_id);

}  // namespace quorvane
