#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"
#include "reports/failure.h"
#include "webview/window.h"

// Hands an admitted and recorded order to the relay function of the vendor window's page scripts, for every table
// that is not pressed by native input. The page's answer comes later; the native side never sends an order twice.
namespace quorvane {

class LiveManager;

// "live_order" or "copy_order": the flow of the relay's failure events.
inline constexpr std::string_view live_order_flow = "live_order";
inline constexpr std::string_view copy_order_flow_name = "copy_order";

// The script that calls `window.__qvOrderRelay` with the order as an object literal: 'relayed' after the call,
// 'no_relay' when the page has no such function.
std::string order_relay_script(const Json& order);

// table, round, side and amount of the order, each null when absent.
FailureFields order_failure_fields(const Json& order);

// One order status that tells the interface the order found no page socket.
Json no_socket_status_entry(const Json& order, bool cancel, std::string_view at, const Json& order_id, const Json& side,
                            const Json& amount);
// The statuses of the order and of its tie leg, when it has one.
Json relay_fallback_batch(const Json& order, std::string_view at);

// Runs once with the page's answer: a missing relay is reported and turned into "no_socket" statuses on the live
// channel, as if the page had published them; any other answer does nothing.
void relay_completion(LiveManager& live, std::string_view flow, const FailureFields& fields, const Json& fallback,
                      std::string_view result);

// Asks the vendor window to run the relay script and returns at once. Fails, with the webview layer's text, when the
// script cannot be handed to the page: a closed window, or a layer that takes no more commands. When the page's
// answer never comes after the hand-over (the browser refused the script, or the window went first), `on_lost` is
// called with the kind of failure; the order may or may not have reached the relay then. The live session must
// outlive the window's completions, as the application's states do.
Result<> relay_order(Window& window, LiveManager& live, const Json& order, std::string_view flow,
                     std::function<void(std::string)> on_lost);

}  // namespace quorvane
