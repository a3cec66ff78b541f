#pragma once

#include <string_view>

#include "live/execution/codes.h"

// The codes of the order path beside those of the execution store; they reach the page as they stand.
namespace quorvane::errors {

// The four arming limits: once found, an arming answers every check with its code and is dropped.
inline constexpr std::string_view live_loss_limit = "live_loss_limit";
inline constexpr std::string_view live_balance_floor = "live_balance_floor";
inline constexpr std::string_view live_vendor_rejects = "live_vendor_rejects";

inline constexpr std::string_view live_not_armed = "live_not_armed";
inline constexpr std::string_view live_invalid_order = "live_invalid_order";
inline constexpr std::string_view live_rate_limited = "live_rate_limited";
inline constexpr std::string_view live_cap_per_bet = "live_cap_per_bet";
inline constexpr std::string_view live_cap_per_session = "live_cap_per_session";
inline constexpr std::string_view live_cap_per_day = "live_cap_per_day";
inline constexpr std::string_view live_cap_tables = "live_cap_tables";
inline constexpr std::string_view live_cap_exposure = "live_cap_exposure";
inline constexpr std::string_view live_queue_full = "live_queue_full";
inline constexpr std::string_view live_feed_protection_held = "live_feed_protection_held";
inline constexpr std::string_view live_vendor_closed = "live_vendor_closed";
inline constexpr std::string_view live_execution_changed = "live_execution_changed";
// A copy order sent through `live_send`.
inline constexpr std::string_view copy_native_required = "copy_native_required";
// The relay could not be handed the order, which is recorded and charged: it may or may not have gone out.
inline constexpr std::string_view live_dispatch_unknown = "live_dispatch_unknown";
inline constexpr std::string_view evo_cancel_unsupported = "evo_cancel_unsupported";
inline constexpr std::string_view live_execution_record_not_found = "live_execution_record_not_found";
inline constexpr std::string_view live_execution_record_ambiguous = "live_execution_record_ambiguous";
inline constexpr std::string_view live_execution_context_expired = "live_execution_context_expired";

}  // namespace quorvane::errors
