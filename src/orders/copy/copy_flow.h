#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/json.h"
#include "base/result.h"
#include "base/task.h"
#include "orders/copy/copy_checks.h"
#include "orders/send.h"

// The copy order: one delivery of the server's copy feed, claimed from the server, charged against the arming,
// announced to the server and sent on the vendor page, or given up with its charge given back exactly once.
namespace quorvane {

class HostBridge;
class LiveManager;

// What the copy flow needs of the program around it.
struct CopyServices {
  LiveManager& live;
  HostBridge& bridge;
  // The window "live-vendor", or null.
  std::function<std::shared_ptr<Window>()> vendor_window;
  // Whether native input may press demo orders on Evolution's page; empty when the program has no such input.
  std::function<bool()> demo_mode_enabled;
  EvolutionRoad evolution;
  // After each dispatched order, with the arming's bridge session. May be empty.
  std::function<void(const std::string& bridge_session_id)> after_dispatch;
};

// What the vendor window shows, which decides whether an arming without a vendor user id may copy.
struct CopyPage {
  bool evolution = false;
  bool speed = false;
};

// The budget of each of the flow's requests to the server.
inline constexpr std::int64_t copy_request_budget_ms = 5'000;
// The gate before the claim looks this far ahead.
inline constexpr Duration claim_gate_window = 1s;
inline constexpr std::uint64_t max_delivery_id = (std::uint64_t{1} << 53) - 1;

// The claim of a delivery, read from the server's reply to `live.copyClaim`.
struct CopyClaim {
  // "claimed", or "already_processed" for a delivery that this device carried out before.
  std::string state;
  std::string claim_id;
  // As the server sent it, and read.
  Json order_value;
  OrderRequest order;
  std::optional<std::uint64_t> tie_amount;
  // The bet window's end by the server's clock, as the time from the server's answer.
  Duration window{};
};

// Checks the reply to the claim of `request`, reporting the first thing that does not hold up.
Result<CopyClaim> read_copy_claim(const LiveManager& live, const Json& reply, const CopyRequest& request,
                                  Instant claim_sent);

// The copy result: {deliveryId, state, order, tieOrder when there is one}; `order` carries the server's id of the
// main order ("id") once the server recorded it.
Json copy_result(std::uint64_t delivery_id, std::string_view state, const Json& order,
                 const std::optional<Json>& tie_order, const std::optional<std::string>& server_order_id);

// The flow of `live_copy_send` after the window guard: the copy lock (only tried: "copy_busy"), one of the order
// permits ("live_queue_full"), the request's form, the binding, the gate, the claim, the tie leg, the caps, the feed
// protection, the intent, then, one order at a time, the dispatch on Evolution's page or through the page relay.
// Gives the copy result, or the first refusal's code.
Task<Result<Json>> copy_order_flow(CopyServices services, CopyRequest request, std::string bridge_session_id,
                                   CopyPage page);

}  // namespace quorvane
