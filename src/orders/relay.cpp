#include "orders/relay.h"

#include "base/record.h"
#include "live/live_manager.h"
#include "live/page_events.h"

namespace quorvane {
namespace {

constexpr std::string_view relay_script_head =
    "(function(){if(typeof window.__qvOrderRelay!=='function')return 'no_relay';window.__qvOrderRelay(";
constexpr std::string_view relay_script_tail = ");return 'relayed';})()";

bool cancel_of(const Json& order) {
  const Json& cancel = member(order, "cancel");
  return cancel.is_boolean() && cancel.get<bool>();
}

}  // namespace

std::string order_relay_script(const Json& order) {
  return std::string(relay_script_head) + to_json_text(order) + std::string(relay_script_tail);
}

FailureFields order_failure_fields(const Json& order) {
  return {{"table", member(order, "tableId")},
          {"round", member(order, "roundId")},
          {"side", member(order, "side")},
          {"amount", member(order, "amount")}};
}

Json no_socket_status_entry(const Json& order, bool cancel, std::string_view at, const Json& order_id, const Json& side,
                            const Json& amount) {
  return {{"kind", "order"},
          {"orderId", order_id},
          {"tableId", member(order, "tableId")},
          {"roundId", member(order, "roundId")},
          {"side", cancel ? Json() : side},
          {"amount", cancel ? Json(0) : amount},
          {"cancel", cancel},
          {"status", "no_socket"},
          {"at", at},
          {"socketCount", 0}};
}

Json relay_fallback_batch(const Json& order, std::string_view at) {
  const bool cancel = cancel_of(order);
  Json batch = Json::array();
  batch.push_back(no_socket_status_entry(order, cancel, at, member(order, "orderId"), member(order, "side"),
                                         member(order, "amount")));
  if (const Json& tie = member(order, "tie"); tie.is_object()) {
    batch.push_back(no_socket_status_entry(order, cancel, at, member(tie, "orderId"), "T", member(tie, "amount")));
  }
  return batch;
}

void relay_completion(LiveManager& live, std::string_view flow, const FailureFields& fields, const Json& fallback,
                      std::string_view result) {
  if (result.find("no_relay") == std::string_view::npos) return;
  live.reports().failure(flow, "relay", "no_relay", fields);
  (void)publish_live_events(live, fallback);
}

Result<> relay_order(Window& window, LiveManager& live, const Json& order, std::string_view flow,
                     std::function<void(std::string)> on_lost) {
  std::string script = order_relay_script(order);
  const std::string at = format_rfc3339(live.loop().unix_ms());
  Json fallback = relay_fallback_batch(order, at);
  FailureFields fields = order_failure_fields(order);
  return window.try_evaluate(
      std::move(script), [&live, flow = std::string(flow), fields = std::move(fields), fallback = std::move(fallback),
                          on_lost = std::move(on_lost)](EvalResult result) {
        if (!result) {
          if (on_lost) on_lost(std::string(name_of(result.error())));
          return;
        }
        relay_completion(live, flow, fields, fallback, *result);
      });
}

}  // namespace quorvane
