#include "orders/send.h"

#include "base/async.h"
#include "bridge/errors.h"
#include "live/failure_text.h"
#include "orders/codes.h"
#include "orders/limits.h"
#include "orders/relay.h"

namespace quorvane {
namespace {

constexpr std::string_view copy_order_prefix = "copy-";
constexpr std::size_t max_error_text = 120;

// The charge goes back at every step marked so in the order path; at the others it stays taken.
enum class Charge { kept, given_back };

// Gives back the order's charge when asked, drops an arming that met one of its limits, and gives the code.
std::string refuse(LiveManager& live, const OrderRequest& order, const Admitted& admitted, Charge charge,
                   std::string code) {
  std::optional<Arming>& arming = live.state().arming;
  if (charge == Charge::given_back && arming && arming->generation == admitted.generation) {
    release_order_charge(*arming, admitted.ticket, order);
  }
  if (arming && arming->generation == admitted.generation && is_arm_limit_code(code)) live.drop_arming();
  return code;
}

Result<Admitted> admit(LiveManager& live, const OrderRequest& order, const std::string& session_id,
                       const std::string& binding_id) {
  LiveState& state = live.state();
  if (state.feed_protection_held) return fail(errors::live_feed_protection_held);
  if (!state.vendor_open) {
    live.drop_arming();
    return fail(errors::live_vendor_closed);
  }
  if (!state.arming) return fail(errors::live_not_armed);
  Arming& arming = *state.arming;
  const Binding* binding = TRY(match_arming(arming, session_id, binding_id));
  TRY(store_ready(live.store));
  Result<OrderTicket> ticket = check_order_caps(arming, order, 0, live.loop().now());
  if (!ticket) {
    if (is_arm_limit_code(ticket.error())) live.drop_arming();
    return fail(ticket.error());
  }
  return Admitted{
      .ticket = *ticket, .generation = arming.generation, .uid = arming.uid, .bridge_session_id = binding->bridge};
}

// The last steps before the page is touched, in one piece with nothing waiting: the bridge session, the arming, the
// vendor window and the deadline once more, then the record on disk and the check after it.
Result<> pre_dispatch(const OrderServices& services, const OrderRequest& order, const Admitted& admitted,
                      Instant deadline, bool has_window) {
  LiveManager& live = services.live;
  const auto refused = [&](Charge charge, std::string code) {
    return fail(refuse(live, order, admitted, charge, code));
  };
  if (services.bridge.is_shutting_down() || !services.bridge.holds_open_session(admitted.bridge_session_id)) {
    return fail(bridge_error::session_closed);
  }
  LiveState& state = live.state();
  if (state.feed_protection_held) return fail(errors::live_feed_protection_held);
  if (!state.arming || state.arming->generation != admitted.generation) return fail(errors::live_not_armed);
  Arming& arming = *state.arming;
  if (!state.vendor_open || !has_window) return refused(Charge::given_back, std::string(errors::live_vendor_closed));
  const Instant now = live.loop().now();
  if (now >= deadline) return refused(Charge::given_back, std::string(errors::live_bet_window_closed));
  // An order that comes late, after the page has reported its round over, would land in the round that is open now:
  // the page takes a press without knowing the round it was meant for.
  if (round_finished(state.table_rounds, order.table_id, order.round_id)) {
    return refused(Charge::given_back, std::string(errors::live_bet_window_closed));
  }
  if (Result<> checked = check_arming(arming, now); !checked) return refused(Charge::given_back, checked.error());
  const Binding* binding = arming.binding ? &*arming.binding : nullptr;
  Result<Named<Record>> recorded = record_before_dispatch(live.store, binding, store_order(order), std::nullopt);
  if (!recorded) return refused(Charge::given_back, recorded.error());
  const ArmingCheck gate = [&arming](Instant at) -> std::optional<std::string> {
    Result<> checked = check_arming(arming, at);
    return checked ? std::nullopt : std::optional(checked.error());
  };
  // The clock is read again: a slow disk may have taken the order past its bet window while it was recorded.
  if (Result<> last = record_not_dispatched(live.store, binding, gate, *recorded, deadline, live.loop().now()); !last) {
    return refused(Charge::given_back, last.error());
  }
  remember_pending_order(arming, order, admitted.ticket, now);
  arming.last_dispatch_at = now;
  return {};
}

Task<Result<Json>> relay_road(OrderServices services, OrderRequest order, Admitted admitted, Instant deadline) {
  const Json relayed = relay_order_object(order, admitted.uid);
  if (services.bridge.is_shutting_down()) co_return fail(bridge_error::session_closed);
  // Nobody replaces or closes the session while the order is recorded and handed to the page.
  const Semaphore::Permit slot = co_await services.bridge.slot_lock.acquire();
  const std::shared_ptr<Window> window = services.vendor_window ? services.vendor_window() : nullptr;
  CO_TRY(pre_dispatch(services, order, admitted, deadline, window != nullptr));
  LiveManager& live = services.live;
  const OrderTicket ticket = admitted.ticket;
  Result<> handed = relay_order(*window, live, relayed, live_order_flow, [&live, relayed, ticket](std::string error) {
    (void)dispatch_eval_failed(live, relayed, ticket, error);
  });
  if (!handed) co_return fail(dispatch_eval_failed(live, relayed, ticket, handed.error()));
  if (services.after_dispatch) services.after_dispatch(admitted.bridge_session_id);
  co_return Json();
}

Task<Result<Json>> evolution_road(OrderServices services, OrderRequest order, Admitted admitted, Instant deadline) {
  LiveManager& live = services.live;
  const std::shared_ptr<Window> window = services.vendor_window ? services.vendor_window() : nullptr;
  EvolutionOrder placed{.order_id = order.order_id,
                        .table_id = order.table_id,
                        .round_id = order.round_id,
                        .side = order.side.value_or(""),
                        .amount = order.amount.value_or(0),
                        .cancel = order.cancels(),
                        .deadline = deadline,
                        .keep_margin = true};
  // The session check needs no wait for the slot here: whoever holds the slot across a wait has dropped the arming
  // first, which the arming check of the same step finds.
  EvolutionDispatchSteps steps{
      .release_charge = [&live, admitted,
                         order] { release_charge_guard(live, admitted.generation, admitted.ticket, order); },
      .before_press = [services, order, admitted, deadline,
                       window] { return pre_dispatch(services, order, admitted, deadline, window != nullptr); },
      .still_armed =
          [&live, generation = admitted.generation] {
            const std::optional<Arming>& arming = live.state().arming;
            return arming && arming->generation == generation;
          },
      .after_dispatch =
          [services, admitted] {
            if (services.after_dispatch) services.after_dispatch(admitted.bridge_session_id);
          },
  };
  CO_TRY(co_await services.evolution(window, std::move(placed), std::move(steps)));
  co_return Json();
}

}  // namespace

Task<Result<>> bet_window_gate(LiveManager& live, Instant deadline, const OrderTicket& ticket,
                               std::uint64_t generation) {
  LiveState& state = live.state();
  if (state.feed_protection_held) co_return fail(errors::live_feed_protection_held);
  if (!state.vendor_open) co_return fail(errors::live_vendor_closed);
  if (!state.arming || state.arming->generation != generation) co_return fail(errors::live_not_armed);
  const Instant now = live.loop().now();
  CO_TRY(check_arming(*state.arming, now));
  const std::optional<Instant> last = state.arming->last_dispatch_at;
  const Instant send_at = last ? std::max(*last + order_spacing, ticket.dispatch_at) : ticket.dispatch_at;
  if (send_at >= deadline || now >= deadline) co_return fail(errors::live_bet_window_closed);
  if (send_at > now) co_await sleep_until(live.loop(), send_at);
  co_return Result<>();
}

void release_charge_guard(LiveManager& live, std::uint64_t generation, const OrderTicket& ticket,
                          const OrderRequest& order) {
  std::optional<Arming>& arming = live.state().arming;
  if (arming && arming->generation == generation) release_order_charge(*arming, ticket, order);
}

std::string dispatch_eval_failed(LiveManager& live, const Json& relay_order, const OrderTicket& ticket,
                                 std::string_view error) {
  FailureFields fields = order_failure_fields(relay_order);
  const Instant admitted_at = ticket.dispatch_at - ticket.wait;
  const Instant now = live.loop().now();
  fields.emplace_back("sinceAdmitMs", now > admitted_at ? whole_ms(now - admitted_at) : 0);
  fields.emplace_back("error", sanitize_failure_text(error, max_error_text));
  live.reports().failure(live_order_flow, "dispatch", "eval_failed", std::move(fields));
  return std::string(errors::live_dispatch_unknown);
}

Json relay_order_object(const OrderRequest& order, const std::optional<std::string>& uid) {
  Json object = {{"orderId", order.order_id}, {"tableId", order.table_id}};
  if (order.cancels()) {
    object["cancel"] = true;
  } else {
    object["side"] = order.side.value_or("");
    object["amount"] = order.amount.value_or(0);
  }
  if (order.round_id) object["roundId"] = *order.round_id;
  if (uid) object["uid"] = *uid;
  return object;
}

Task<Result<Json>> live_send(OrderServices services, OrderRequest order, std::optional<std::string> session_id,
                             std::optional<std::string> binding_id) {
  if (order.order_id.starts_with(copy_order_prefix)) co_return fail(errors::copy_native_required);
  if (!session_id || !binding_id) co_return fail(errors::live_binding_required);
  CO_TRY(valid_live_order(order));
  LiveManager& live = services.live;
  const std::optional<Semaphore::Permit> permit = live.permits.try_acquire();
  if (!permit) co_return fail(errors::live_queue_full);
  const Instant deadline = live.loop().now() + std::chrono::milliseconds(order_window_ms(order));
  const Admitted admitted = CO_TRY(admit(live, order, *session_id, *binding_id));

  const Semaphore::Permit dispatching = co_await live.dispatch_lock.acquire();
  if (Result<> gate = co_await bet_window_gate(live, deadline, admitted.ticket, admitted.generation); !gate) {
    co_return fail(refuse(live, order, admitted, Charge::given_back, gate.error()));
  }
  if (is_evolution_table_id(order.table_id)) {
    co_return co_await evolution_road(std::move(services), std::move(order), admitted, deadline);
  }
  co_return co_await relay_road(std::move(services), std::move(order), admitted, deadline);
}

}  // namespace quorvane
