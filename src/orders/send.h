#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/json.h"
#include "base/result.h"
#include "base/task.h"
#include "bridge/host_bridge.h"
#include "evolution/input/evolution_order.h"
#include "live/arming.h"
#include "live/live_manager.h"
#include "orders/order_request.h"
#include "webview/window.h"

// `live_send`: one real order of an armed session, admitted without waiting, recorded in the execution store before
// anything reaches the page, and dispatched by the page relay or, on an Evolution table, by native page input.
namespace quorvane {

// Places an admitted order on an Evolution table; `dispatch_evolution_order` in the running program.
using EvolutionRoad =
    std::function<Task<Result<>>(std::shared_ptr<Window> window, EvolutionOrder order, EvolutionDispatchSteps steps)>;

// What the order path needs of the program around it.
struct OrderServices {
  LiveManager& live;
  HostBridge& bridge;
  // The window "live-vendor", or null.
  std::function<std::shared_ptr<Window>()> vendor_window;
  EvolutionRoad evolution;
  // After each dispatched order, with the arming's bridge session: starts a review of unsettled orders when one is
  // due. May be empty.
  std::function<void(const std::string& bridge_session_id)> after_dispatch;
};

// What an order keeps of its arming between admission and dispatch.
struct Admitted {
  OrderTicket ticket;
  std::uint64_t generation = 0;
  std::optional<std::string> uid;
  std::string bridge_session_id;
};

// Sleeps, with the dispatch lock held, until 200 ms after the arming's last dispatch and no earlier than the ticket
// allows. Fails without sleeping when the feed protection holds, the vendor window closed, the arming changed or
// halted, or the send time does not come before the deadline ("live_bet_window_closed"). Changes nothing.
Task<Result<>> bet_window_gate(LiveManager& live, Instant deadline, const OrderTicket& ticket,
                               std::uint64_t generation);

// Gives the order's charge back while the arming that took it is still in force; does nothing otherwise.
void release_charge_guard(LiveManager& live, std::uint64_t generation, const OrderTicket& ticket,
                          const OrderRequest& order);

// Reports that the relay could not be handed the order ("live_order" / "dispatch" / "eval_failed") and gives
// "live_dispatch_unknown".
std::string dispatch_eval_failed(LiveManager& live, const Json& relay_order, const OrderTicket& ticket,
                                 std::string_view error);

// The object that the page relay receives.
Json relay_order_object(const OrderRequest& order, const std::optional<std::string>& uid);

// The command's work after the window guard: null once the order is with the page, else the first refusal's code.
Task<Result<Json>> live_send(OrderServices services, OrderRequest order, std::optional<std::string> session_id,
                             std::optional<std::string> binding_id);

}  // namespace quorvane
