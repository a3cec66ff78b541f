#include "orders/copy/copy_flow.h"

#include "base/text.h"
#include "bridge/host_bridge.h"
#include "evolution/input/demo_input.h"
#include "live/execution/written_time.h"
#include "live/live_manager.h"
#include "orders/codes.h"
#include "orders/limits.h"
#include "orders/review/binding_check.h"
#include "orders/review/copy_dispatch.h"
#include "orders/send.h"

namespace quorvane {
namespace {

constexpr std::string_view copy_order_prefix = "copy-";
constexpr std::string_view state_claimed = "claimed";
constexpr std::string_view state_already_processed = "already_processed";
constexpr std::string_view state_relay_submitted = "relay_submitted";
// What the server's intent reply vouches for.
constexpr std::string_view intent_authority = "copy_intent";

Duration span_of(const TimeSpan& span) {
  return std::chrono::duration_cast<Duration>(std::chrono::seconds(span.seconds) +
                                              std::chrono::nanoseconds(span.nanoseconds));
}

// How long the bet window runs on from the server's answer, by the server's own clock.
std::optional<Duration> window_left(const WrittenTime& expires_at, const Json& server_time) {
  const auto text = as_text(server_time);
  const auto time = text ? WrittenTime::parse(*text) : std::nullopt;
  if (!time) return std::nullopt;
  return span_of(time_between(*time, expires_at));
}

bool claim_holds(const Json& reply, const CopyRequest& request) {
  const auto text = [&](std::string_view key) { return as_text(member(reply, key)); };
  const auto claim_id = text("claimId");
  const auto state = text("state");
  const Json& order = member(reply, "order");
  return member(reply, "deliveryId") == Json(request.delivery_id) && claim_id && is_identifier(*claim_id, 64) &&
         text("sessionId") == request.session_id && (state == state_claimed || state == state_already_processed) &&
         as_text(member(order, "orderId")) == std::string(copy_order_prefix) + std::to_string(request.delivery_id) &&
         as_text(member(order, "roundId")).has_value() &&
         (member(reply, "tieAmount").is_null() || member(reply, "tieAmount").is_number_unsigned());
}

// 32 hexadecimal digits of either case.
bool is_hex_id(std::string_view id) {
  return id.size() == 32 &&
         std::ranges::all_of(id, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

std::uint64_t ms_left(Instant deadline, Instant now) {
  return now >= deadline ? 0 : static_cast<std::uint64_t>(whole_ms(deadline - now));
}

// The first member of the intent reply that does not fit the copy order.
std::optional<std::string_view> intent_mismatch(const Json& reply, const CopyRequest& request,
                                                const OrderRequest& order) {
  const Json& intended = member(reply, "order");
  const auto text = [&](std::string_view key) { return as_text(member(intended, key)); };
  if (member(reply, "deliveryId") != Json(request.delivery_id)) return "delivery_id";
  if (as_text(member(reply, "authority")) != intent_authority) return "authority";
  if (as_text(member(reply, "sessionId")) != request.session_id) return "session";
  if (text("clientOrderId") != order.order_id) return "client_order_id";
  if (text("tableId") != order.table_id) return "table";
  if (order.round_id ? text("roundId") != *order.round_id : text("roundId").has_value()) return "round";
  if (text("side") != order.side) return "side";
  if (member(intended, "amount") != Json(order.amount.value_or(0))) return "amount";
  if (member(intended, "cancel") != Json(false)) return "cancel";
  if (const auto id = text("id"); !id || !is_identifier(*id, 64)) return "order_id";
  const Json& may_send = member(reply, "maySend");
  if (!may_send.is_boolean()) return "may_send";
  if (may_send.get<bool>() && text("status") != "intent") return "status";
  return std::nullopt;
}

Json intent_payload(const CopyRequest& request, const CopyClaim& claim, const OrderRequest& order,
                    const std::optional<OrderRequest>& tie_leg) {
  Json tie;
  if (tie_leg) tie = {{"orderId", tie_leg->order_id}, {"amount", *tie_leg->amount}};
  const Json sent = {{"orderId", order.order_id}, {"tableId", order.table_id}, {"roundId", *order.round_id},
                     {"side", *order.side},       {"amount", *order.amount},   {"windowMs", *order.window_ms}};
  return {{"id", request.session_id},
          {"deliveryId", request.delivery_id},
          {"claimId", claim.claim_id},
          {"body", {{"order", sent}, {"tie", tie}}}};
}

// The server's feed protection just before the intent: an order goes out only while it holds nothing back.
Result<Duration> check_feed(LiveManager& live, const Json& feed, const WrittenTime& expires_at,
                            std::optional<std::uint64_t> window_ms) {
  const auto mode = as_text(member(feed, "mode"));
  const Json& enabled = member(feed, "enabled");
  const FailureFields fields = {{"windowMs", window_ms ? Json(*window_ms) : Json()}};
  if (!enabled.is_boolean() || (mode != "settlement_only" && mode != "legacy_unverified")) {
    return fail(copy_check_failed(live, "feed", "mode", fields));
  }
  const auto left = window_left(expires_at, member(feed, "serverTime"));
  if (!left) return fail(copy_check_failed(live, "feed", "server_time", fields));
  if (enabled.get<bool>()) {
    live.hold_for_feed_protection();
    return fail(errors::live_feed_protection_held);
  }
  return *left;
}

struct Flow {
  CopyServices& services;
  const CopyRequest& request;
  const std::string& bridge_session_id;
  CopyPage page;
  std::uint64_t generation = 0;
  NoUidAllowance page_allowance = NoUidAllowance::withheld;

  LiveManager& live() const { return services.live; }
  Instant now() const { return live().loop().now(); }
  Task<Result<Json>> ask(std::string method, Json payload) const {
    return bridge_request(services.bridge, bridge_session_id, std::move(method), std::move(payload),
                          copy_request_budget_ms);
  }
};

// The gate, then the caps: the order's bet window is what is left until the deadline.
Result<OrderTicket> charge_caps(Flow& flow, OrderRequest& order, const std::optional<OrderRequest>& tie_leg,
                                Instant deadline, NoUidAllowance allowance) {
  LiveManager& live = flow.live();
  const Instant now = flow.now();
  Result<Arming*> arming = live_order_gate(live.state(), flow.generation, deadline, now, allowance);
  if (!arming) return fail(end_on_arm_limit(live, flow.generation, arming.error()));
  order.window_ms = ms_left(deadline, now);
  Result<OrderTicket> ticket = tie_leg ? check_order_caps_with_tie(**arming, order, *tie_leg->amount, now)
                                       : check_order_caps(**arming, order, 0, now);
  if (!ticket) return fail(end_on_arm_limit(live, flow.generation, ticket.error()));
  return ticket;
}

Task<Result<>> dispatch(Flow& flow, CopyCharge& charge, CopyDispatch dispatched) {
  CopyServices& services = flow.services;
  LiveManager& live = flow.live();
  const std::shared_ptr<Window> window = services.vendor_window ? services.vendor_window() : nullptr;
  const OrderRequest& order = charge.order();
  if (!is_evolution_table_id(order.table_id)) co_return check_live_dispatch(live, charge, dispatched, window);

  if (!services.demo_mode_enabled || !services.demo_mode_enabled() || !services.evolution) {
    charge.give_back();
    co_return fail(evo_code::demo_off);
  }
  EvolutionOrder placed{.order_id = order.order_id,
                        .table_id = order.table_id,
                        .round_id = order.round_id,
                        .side = order.side.value_or(""),
                        .amount = order.amount.value_or(0),
                        .cancel = false,
                        .deadline = dispatched.deadline,
                        .keep_margin = false};
  EvolutionDispatchSteps steps{
      .release_charge = [&charge] { charge.give_back(); },
      .before_press = [&live, &charge, dispatched] { return check_evolution_dispatch(live, charge, dispatched); },
      .after_dispatch = {}};
  // Only a window that shows Evolution's page takes its presses.
  co_return co_await services.evolution(flow.page.evolution ? window : nullptr, std::move(placed), std::move(steps));
}

}  // namespace

Result<CopyClaim> read_copy_claim(const LiveManager& live, const Json& reply, const CopyRequest& request,
                                  Instant claim_sent) {
  if (!claim_holds(reply, request)) {
    return fail(copy_check_failed(live, "claim", "claim_id", {{"rttMs", round_trip_ms(live, claim_sent)}}));
  }
  Result<OrderRequest> order = read_json<OrderRequest>(member(reply, "order"));
  if (!order || order->cancels()) {
    return fail(copy_check_failed(live, "claim", "claim_id", {{"rttMs", round_trip_ms(live, claim_sent)}}));
  }
  const auto expires_text = as_text(member(reply, "expiresAt"));
  const auto expires_at = expires_text ? WrittenTime::parse(*expires_text) : std::nullopt;
  if (!expires_at) return fail(claim_expiry_unreadable(live, claim_sent));
  const auto window = window_left(*expires_at, member(reply, "serverTime"));
  if (!window) return fail(claim_server_time_unreadable(live, claim_sent));
  const Json& tie = member(reply, "tieAmount");
  return CopyClaim{.state = std::string(*as_text(reply.at("state"))),
                   .claim_id = std::string(*as_text(reply.at("claimId"))),
                   .order_value = reply.at("order"),
                   .order = std::move(*order),
                   .tie_amount = tie.is_null() ? std::nullopt : std::optional(tie.get<std::uint64_t>()),
                   .window = *window};
}

Json copy_result(std::uint64_t delivery_id, std::string_view state, const Json& order,
                 const std::optional<Json>& tie_order, const std::optional<std::string>& server_order_id) {
  Json result = {{"deliveryId", delivery_id}, {"state", state}, {"order", order}};
  if (server_order_id) result["order"]["id"] = *server_order_id;
  if (tie_order) result["tieOrder"] = *tie_order;
  return result;
}

Task<Result<Json>> copy_order_flow(CopyServices services, CopyRequest request, std::string bridge_session_id,
                                   CopyPage page) {
  LiveManager& live = services.live;
  const std::optional copying = live.copy_lock.try_acquire();
  if (!copying) co_return fail(copy_error::busy);
  const std::optional permit = live.permits.try_acquire();
  if (!permit) co_return fail(errors::live_queue_full);
  if (!is_hex_id(request.session_id) || request.delivery_id < 1 || request.delivery_id > max_delivery_id) {
    co_return fail(copy_error::invalid_request);
  }
  CO_TRY(check_binding(live, bridge_session_id, request.session_id));
  Flow flow{.services = services,
            .request = request,
            .bridge_session_id = bridge_session_id,
            .page = page,
            .generation = live.state().arming->generation,
            .page_allowance = page.evolution || page.speed ? NoUidAllowance::granted : NoUidAllowance::withheld};
  if (Result<Arming*> gate = live_order_gate(live.state(), flow.generation, flow.now() + claim_gate_window, flow.now(),
                                             flow.page_allowance);
      !gate) {
    co_return fail(end_on_arm_limit(live, flow.generation, gate.error()));
  }

  // The claim: the deadline is the server's, counted from when the claim was asked for.
  const Instant claim_sent = flow.now();
  const Json claim_reply =
      CO_TRY(co_await flow.ask("live.copyClaim", {{"id", request.session_id}, {"deliveryId", request.delivery_id}}));
  CopyClaim claim = CO_TRY(read_copy_claim(live, claim_reply, request, claim_sent));
  if (claim.state == state_already_processed) {
    co_return copy_result(request.delivery_id, state_already_processed, claim.order_value, std::nullopt, std::nullopt);
  }
  OrderRequest order = claim.order;
  CO_TRY(valid_live_order(order));
  Instant deadline = claim_sent + claim.window;
  std::optional<OrderRequest> tie_leg =
      build_tie_leg(claim.tie_amount.has_value(), claim.tie_amount.value_or(0), order);
  const NoUidAllowance allowance = tie_leg ? NoUidAllowance::withheld : flow.page_allowance;

  OrderTicket ticket = CO_TRY(charge_caps(flow, order, tie_leg, deadline, allowance));
  CopyCharge charge(live, flow.generation, order, ticket);

  const Instant feed_sent = flow.now();
  const Json feed = CO_TRY(co_await flow.ask("live.feedProtection.get", {{"id", request.session_id}}));
  const auto expires_at = *WrittenTime::parse(*as_text(claim_reply.at("expiresAt")));
  const Duration feed_window = CO_TRY(check_feed(live, feed, expires_at, order.window_ms));
  deadline = std::min(deadline, feed_sent + feed_window);

  const Json intent = CO_TRY(co_await flow.ask("live.copyIntent", intent_payload(request, claim, order, tie_leg)));
  if (const auto mismatch = intent_mismatch(intent, request, order)) {
    co_return fail(intent_reply_mismatch(live, order.window_ms, *mismatch));
  }
  const bool may_send = intent.at("maySend").get<bool>();
  const std::optional<std::string> tie_id =
      CO_TRY(parse_copy_check_reply(live, intent, request.session_id, tie_leg, may_send));
  // The server's id of the main order: the interface reports the order's later statuses under it.
  const std::string server_order_id(*as_text(intent.at("order").at("id")));
  std::optional<Json> tie_order;
  if (tie_id) {
    const Json& sent = intent.at("tieOrder");
    tie_order = Json{
        {"clientOrderId", sent.at("clientOrderId")}, {"side", "T"}, {"id", *tie_id}, {"amount", sent.at("amount")}};
  }
  if (!may_send) {
    charge.give_back();
    co_return copy_result(request.delivery_id, state_already_processed, claim.order_value, tie_order, server_order_id);
  }
  if (tie_leg && !tie_id) {
    // The server takes the order without its tie bet, which then does not go out.
    charge.drop_tie(*tie_leg->amount);
    tie_leg.reset();
  }

  const Semaphore::Permit dispatching = co_await live.dispatch_lock.acquire();
  // A copy order keeps the same spacing from the order before it as every other order of the arming.
  if (Result<> gate = co_await bet_window_gate(live, deadline, charge.ticket(), flow.generation); !gate) {
    charge.give_back();
    co_return fail(end_on_arm_limit(live, flow.generation, gate.error()));
  }
  CO_TRY(co_await dispatch(flow, charge,
                           {.server_order_id = server_order_id,
                            .tie_leg = tie_leg,
                            .tie_server_order_id = tie_id,
                            .allowance = tie_leg ? NoUidAllowance::withheld : flow.page_allowance,
                            .deadline = deadline}));
  if (services.after_dispatch) services.after_dispatch(bridge_session_id);
  co_return copy_result(request.delivery_id, state_relay_submitted, claim.order_value, tie_order, server_order_id);
}

}  // namespace quorvane
