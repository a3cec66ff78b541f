#include "orders/copy/copy_checks.h"

#include <limits>

#include "base/text.h"
#include "live/live_manager.h"
#include "orders/codes.h"
#include "orders/limits.h"

namespace quorvane {
namespace {

std::string failed(const LiveManager& live, std::string_view stage, std::string_view reason, FailureFields fields) {
  live.reports().failure("copy_check", stage, reason, std::move(fields));
  return std::string(copy_error::invalid_response);
}

Json window_field(std::optional<std::uint64_t> window_ms) { return window_ms ? Json(*window_ms) : Json(); }

bool is_whole_number(const Json& value, std::int64_t expected) {
  if (value.is_number_unsigned())
    return std::in_range<std::int64_t>(value.get<std::uint64_t>()) &&
           static_cast<std::int64_t>(value.get<std::uint64_t>()) == expected;
  return value.is_number_integer() && value.get<std::int64_t>() == expected;
}

// The first member of the tie order that does not fit the tie leg.
std::optional<std::string_view> tie_mismatch(const Json& tie, std::string_view session_id,
                                             const std::optional<OrderRequest>& leg, bool may_send) {
  const auto text = [&](std::string_view key) { return as_text(member(tie, key)); };
  if (text("sessionId") != session_id) return "session";
  if (!leg || text("clientOrderId") != leg->order_id) return "client_order_id";
  if (text("tableId") != leg->table_id) return "table";
  if (leg->round_id ? text("roundId") != *leg->round_id : text("roundId").has_value()) return "round";
  if (text("side") != "T") return "side";
  if (!is_whole_number(member(tie, "amount"), leg->amount.value_or(0))) return "amount";
  if (member(tie, "cancel") != Json(false)) return "cancel";
  if (may_send && text("status") != "intent") return "status";
  if (const auto id = text("id"); !id || !is_identifier(*id, 64)) return "order_id";
  return std::nullopt;
}

}  // namespace

Result<Arming*> live_order_gate(LiveState& state, std::uint64_t generation, Instant deadline, Instant now,
                                NoUidAllowance allowance) {
  if (state.feed_protection_held) return fail(errors::live_feed_protection_held);
  if (!state.vendor_open) return fail(errors::live_vendor_closed);
  if (now >= deadline) return fail(errors::live_bet_window_closed);
  if (!state.arming || state.arming->generation != generation) return fail(errors::live_not_armed);
  Arming& arming = *state.arming;
  TRY(check_arming(arming, now));
  if (!arming.uid && allowance == NoUidAllowance::withheld) return fail(copy_error::no_uid);
  return &arming;
}

std::optional<OrderRequest> build_tie_leg(bool has_tie, std::uint64_t tie_amount, const OrderRequest& order) {
  const bool whole_stake = tie_amount >= static_cast<std::uint64_t>(min_order_amount) &&
                           tie_amount <= static_cast<std::uint64_t>(max_order_amount) &&
                           tie_amount % order_amount_step == 0;
  if (!has_tie || !whole_stake || !order.round_id || is_evolution_table_id(order.table_id)) return std::nullopt;
  return OrderRequest{.order_id = order.order_id + "-t",
                      .table_id = order.table_id,
                      .side = "T",
                      .amount = static_cast<std::int64_t>(tie_amount),
                      .window_ms = order.window_ms,
                      .round_id = order.round_id};
}

Result<std::optional<std::string>> parse_copy_check_reply(const LiveManager& live, const Json& reply,
                                                          std::string_view session_id,
                                                          const std::optional<OrderRequest>& tie_leg, bool may_send) {
  const Json& tie = member(reply, "tieOrder");
  if (tie.is_null()) return std::optional<std::string>();
  if (const auto mismatch = tie_mismatch(tie, session_id, tie_leg, may_send)) {
    return fail(copy_check_invalid_response(live, tie_leg ? tie_leg->window_ms : std::nullopt, *mismatch));
  }
  return std::optional(std::string(*as_text(tie.at("id"))));
}

std::string copy_check_failed(const LiveManager& live, std::string_view stage, std::string_view reason,
                              FailureFields fields) {
  return failed(live, stage, reason, std::move(fields));
}

std::uint64_t round_trip_ms(const LiveManager& live, Instant claim_sent) {
  const Instant now = live.loop().now();
  if (now < claim_sent) return 0;
  return static_cast<std::uint64_t>(whole_ms(now - claim_sent));
}

std::string claim_expiry_unreadable(const LiveManager& live, Instant claim_sent) {
  return failed(live, "claim", "expires_at", {{"rttMs", round_trip_ms(live, claim_sent)}});
}

std::string claim_server_time_unreadable(const LiveManager& live, Instant claim_sent) {
  return failed(live, "claim", "server_time", {{"rttMs", round_trip_ms(live, claim_sent)}});
}

std::string copy_check_invalid_response(const LiveManager& live, std::optional<std::uint64_t> window_ms,
                                        std::string_view reason) {
  return failed(live, "tie", reason, {{"windowMs", window_field(window_ms)}});
}

std::string intent_reply_mismatch(const LiveManager& live, std::optional<std::uint64_t> window_ms,
                                  std::string_view reason) {
  return failed(live, "intent", reason, {{"windowMs", window_field(window_ms)}});
}

std::string end_on_arm_limit(LiveManager& live, std::uint64_t generation, std::string code) {
  const std::optional<Arming>& arming = live.state().arming;
  if (arming && arming->generation == generation && is_arm_limit_code(code)) live.drop_arming();
  return code;
}

void settle_order_charge(LiveManager& live, std::uint64_t generation, const OrderRequest& order,
                         const OrderTicket& ticket) {
  std::optional<Arming>& arming = live.state().arming;
  if (arming && arming->generation == generation) release_order_charge(*arming, ticket, order);
}

CopyCharge::CopyCharge(LiveManager& live, std::uint64_t generation, OrderRequest order, OrderTicket ticket)
    : live_(live), generation_(generation), order_(std::move(order)), ticket_(std::move(ticket)) {}

CopyCharge::~CopyCharge() { give_back(); }

void CopyCharge::give_back() {
  if (std::exchange(settled_, true)) return;
  settle_order_charge(live_, generation_, order_, ticket_);
}

void CopyCharge::drop_tie(std::int64_t tie_amount) {
  std::optional<Arming>& arming = live_.state().arming;
  if (settled_ || !arming || arming->generation != generation_) return;
  release_tie_charge(*arming, ticket_, tie_amount);
}

}  // namespace quorvane
