#include "orders/review/copy_dispatch.h"

#include "live/execution/dispatch.h"
#include "live/failure_text.h"
#include "live/live_manager.h"
#include "orders/codes.h"
#include "orders/limits.h"
#include "orders/relay.h"

namespace quorvane {
namespace {

constexpr std::size_t max_error_text = 120;

Json or_null(const auto& value) { return value ? Json(*value) : Json(); }

// The tie leg rides on the copy order's table and round, on the other side.
bool tie_fits(const OrderRequest& order, const OrderRequest& tie) {
  return tie.side == "T" && order.side != "T" && tie.table_id == order.table_id && tie.round_id && order.round_id &&
         *tie.round_id == *order.round_id && !tie.cancels() && !order.cancels() && tie.order_id != order.order_id;
}

struct Recorded {
  Named<Record> order;
  std::optional<Named<Record>> tie;
};

Result<Recorded> record_pair(LiveManager& live, const Binding* binding, const OrderRequest& order,
                             const CopyDispatch& dispatch) {
  const OrderRequest& tie = *dispatch.tie_leg;
  if (!binding) return fail(errors::live_binding_required);
  const LockedStore store = TRY(live.store.lock());
  if (!tie_fits(order, tie)) return fail(errors::live_invalid_order);
  TRY(check_dispatch(*store, *binding, store_order(order), 2));
  if (find_same_order_record(*store, *binding, tie.order_id)) {
    return fail(refuse_in_store(*store, "check_dispatch", "duplicate_tie", std::nullopt,
                                errors::live_execution_reconciliation_required));
  }
  TRY(check_order_id_free(*store, *binding, tie.order_id));
  Named<Record> written = TRY(write_order_record(*store, *binding, store_order(order), dispatch.server_order_id));
  Named<Record> tie_written = TRY(write_order_record(*store, *binding, store_order(tie), dispatch.tie_server_order_id));
  return Recorded{std::move(written), std::move(tie_written)};
}

Result<Recorded> record(LiveManager& live, const Binding* binding, const OrderRequest& order,
                        const CopyDispatch& dispatch) {
  if (dispatch.tie_leg) return record_pair(live, binding, order, dispatch);
  Named<Record> written =
      TRY(record_before_dispatch(live.store, binding, store_order(order), dispatch.server_order_id));
  return Recorded{std::move(written), std::nullopt};
}

// The same guard as for a single record, over both records of a pair.
Result<> pair_not_dispatched(LiveManager& live, Arming& arming, const Recorded& recorded, Instant deadline,
                             Instant now) {
  const LockedStore store = TRY(live.store.lock());
  const Binding* binding = arming.binding ? &*arming.binding : nullptr;
  if (!binding || !binding_eq(*binding, recorded.order.value.binding) ||
      !binding_eq(*binding, recorded.tie->value.binding)) {
    return fail(
        refuse_in_store(*store, "pre_dispatch", "binding_mismatch", std::nullopt, errors::live_binding_mismatch));
  }
  std::string reason(errors::live_bet_window_closed);
  if (now < deadline) {
    Result<> checked = check_arming(arming, now);
    if (checked) {
      if (store->is_blocked()) return fail(errors::live_execution_storage_unavailable);
      return {};
    }
    if (checked.error() != errors::live_arm_expired && checked.error() != errors::live_bet_window_closed) {
      return checked;
    }
    reason = checked.error();
  }
  TRY(write_no_dispatch_receipt(*store, recorded.order, reason));
  TRY(write_no_dispatch_receipt(*store, *recorded.tie, reason));
  return fail(std::move(reason));
}

Result<> not_dispatched(LiveManager& live, Arming& arming, const Recorded& recorded, Instant deadline, Instant now) {
  if (recorded.tie) return pair_not_dispatched(live, arming, recorded, deadline, now);
  const ArmingCheck gate = [&arming](Instant at) -> std::optional<std::string> {
    Result<> checked = check_arming(arming, at);
    return checked ? std::nullopt : std::optional(checked.error());
  };
  const Binding* binding = arming.binding ? &*arming.binding : nullptr;
  return record_not_dispatched(live.store, binding, gate, recorded.order, deadline, now);
}

// Everything before the hand-over; a failure gives the charge back.
Result<Arming*> prepare(LiveManager& live, const CopyCharge& charge, const CopyDispatch& dispatch) {
  const Instant now = live.loop().now();
  LiveState& state = live.state();
  Arming* arming = TRY(live_order_gate(state, charge.generation(), dispatch.deadline, now, dispatch.allowance));
  // A copy held up on its way (a slow server, a busy page) may come after the page reported its round over: pressed
  // then, it would stake the round open now.
  const OrderRequest& order = charge.order();
  if (round_finished(state.table_rounds, order.table_id, order.round_id)) return fail(errors::live_bet_window_closed);
  const Binding* binding = arming->binding ? &*arming->binding : nullptr;
  const Recorded recorded = TRY(record(live, binding, order, dispatch));
  // The clock is read again: a slow disk may have taken the order past its bet window while it was recorded.
  TRY(not_dispatched(live, *arming, recorded, dispatch.deadline, live.loop().now()));
  return arming;
}

Result<Arming*> check_and_remember(LiveManager& live, CopyCharge& charge, const CopyDispatch& dispatch) {
  Result<Arming*> prepared = prepare(live, charge, dispatch);
  if (!prepared) {
    charge.give_back();
    return fail(end_on_arm_limit(live, charge.generation(), prepared.error()));
  }
  Arming& arming = **prepared;
  const Instant now = live.loop().now();
  remember_pending_order(arming, charge.order(), charge.ticket(), now);
  arming.last_dispatch_at = now;
  charge.keep();
  return prepared;
}

}  // namespace

Json copy_relay_object(const OrderRequest& order, const std::optional<std::string>& uid,
                       const std::optional<OrderRequest>& tie_leg) {
  Json relayed = {{"orderId", order.order_id},          {"tableId", order.table_id},
                  {"roundId", or_null(order.round_id)}, {"side", or_null(order.side)},
                  {"amount", or_null(order.amount)},    {"uid", or_null(uid)}};
  if (tie_leg) relayed["tie"] = {{"orderId", tie_leg->order_id}, {"amount", or_null(tie_leg->amount)}};
  return relayed;
}

Result<> check_evolution_dispatch(LiveManager& live, CopyCharge& charge, const CopyDispatch& dispatch) {
  TRY(check_and_remember(live, charge, dispatch));
  return {};
}

Result<> check_live_dispatch(LiveManager& live, CopyCharge& charge, const CopyDispatch& dispatch,
                             const std::shared_ptr<Window>& window) {
  const Arming& arming = *TRY(check_and_remember(live, charge, dispatch));
  const std::string unknown(copy_error::dispatch_unknown);
  if (!window) return fail(unknown + "|no_window");
  const Json relayed = copy_relay_object(charge.order(), arming.uid, dispatch.tie_leg);
  Result<> handed = relay_order(*window, live, relayed, copy_order_flow_name, [&live, relayed](std::string error) {
    FailureFields fields = order_failure_fields(relayed);
    fields.emplace_back("error", sanitize_failure_text(error, max_error_text));
    live.reports().failure(copy_order_flow_name, "dispatch", "eval_failed", std::move(fields));
  });
  if (!handed) return fail(unknown + "|eval_failed|" + sanitize_failure_text(handed.error(), max_error_text));
  return {};
}

}  // namespace quorvane
