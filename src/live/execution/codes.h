#pragma once

#include <string_view>

// The codes that the execution store answers with; they reach the page as they stand.
namespace quorvane::errors {

// The store is absent, or blocked since a refusal or a failed write.
inline constexpr std::string_view live_execution_storage_unavailable = "live_execution_storage_unavailable";
// The history holds 32,768 records.
inline constexpr std::string_view live_execution_history_full = "live_execution_history_full";
// Too many orders wait for settling, or the store refused this one.
inline constexpr std::string_view live_execution_reconciliation_required = "live_execution_reconciliation_required";
inline constexpr std::string_view live_round_already_dispatched = "live_round_already_dispatched";
// The order's id was taken by an order whose record an earlier run archived or set aside: that order is refused, and
// the store goes on for the others.
inline constexpr std::string_view live_order_id_taken = "live_order_id_taken";
inline constexpr std::string_view live_binding_mismatch = "live_binding_mismatch";
inline constexpr std::string_view live_binding_required = "live_binding_required";
// The order was recorded and then held back; a no-dispatch receipt says so.
inline constexpr std::string_view live_bet_window_closed = "live_bet_window_closed";
inline constexpr std::string_view live_arm_expired = "live_arm_expired";
inline constexpr std::string_view live_execution_context_invalid = "live_execution_context_invalid";

}  // namespace quorvane::errors
