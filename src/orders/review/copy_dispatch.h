#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/clock.h"
#include "base/result.h"
#include "orders/copy/copy_checks.h"
#include "orders/order_request.h"
#include "webview/window.h"

namespace quorvane {

class LiveManager;

// What the copy flow hands its dispatch besides the order's charge.
struct CopyDispatch {
  // The server's id of the copy order, which its record carries.
  std::string server_order_id;
  // The tie bet that rides along, with the server's id of its order.
  std::optional<OrderRequest> tie_leg;
  std::optional<std::string> tie_server_order_id;
  NoUidAllowance allowance = NoUidAllowance::withheld;
  Instant deadline{};
};

// The last checks of a copy order of the page relay, in one stretch under the live state: the gate, the records of
// the order and its tie leg written before anything reaches the page, the check after recording, then the pending
// entry and the hand-over to the relay. Every failure before the hand-over gives the charge back; from the hand-over
// on it stays, and an order whose hand-over failed answers "copy_dispatch_unknown" with "|no_window" or
// "|eval_failed|" and the reason.
Result<> check_live_dispatch(LiveManager& live, CopyCharge& charge, const CopyDispatch& dispatch,
                             const std::shared_ptr<Window>& window);

// The same up to the hand-over for a copy order on Evolution's page, just before it is pressed, which is the caller's:
// a failure gives the charge back; success keeps it.
Result<> check_evolution_dispatch(LiveManager& live, CopyCharge& charge, const CopyDispatch& dispatch);

// The object that the page relay receives for a copy order.
Json copy_relay_object(const OrderRequest& order, const std::optional<std::string>& uid,
                       const std::optional<OrderRequest>& tie_leg);

}  // namespace quorvane
