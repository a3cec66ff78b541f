#include "evolution/input/order_ack.h"

#include "base/clock.h"
#include "evolution/input/demo_input.h"

namespace quorvane {

std::string_view ack_text(std::string_view code) {
  if (code == evo_code::partial) return "칩이 일부만 놓였습니다";
  if (code == evo_code::not_accepted) return "업체 화면에 칩이 놓이지 않았습니다";
  if (code == evo_code::input_unknown) return "누른 결과를 확인하지 못했습니다";
  if (code == evo_code::betting_closed) return "베팅 시간이 끝나 다 놓지 못했습니다";
  return "업체 화면의 칩·베팅 자리를 찾지 못했습니다";
}

Json build_order_event(std::string_view at, const AckedOrder& order, std::string_view status) {
  return {{"kind", "order"},
          {"orderId", order.order_id},
          {"tableId", order.table_id},
          {"roundId", order.round_id ? Json(*order.round_id) : Json()},
          {"side", order.side},
          {"amount", order.amount},
          {"cancel", false},
          {"status", status},
          {"at", at}};
}

Json publish_order_ack(const AckedOrder& order, const PlacementOutcome& outcome, std::int64_t unix_ms) {
  const std::string at = format_rfc3339(unix_ms);
  if (!outcome.pressed) {
    Json failed = build_order_event(at, order, "send_failed");
    if (outcome.code) failed["code"] = *outcome.code;
    if (!outcome.stage.empty()) failed["stage"] = outcome.stage;
    return Json::array({std::move(failed)});
  }
  Json events = Json::array({build_order_event(at, order, "sent")});
  if (!outcome.stake_read) {
    Json unknown = build_order_event(at, order, "ack_timeout");
    unknown["code"] = outcome.code.value_or(std::string(evo_code::input_unknown));
    events.push_back(std::move(unknown));
    return events;
  }
  Json ack = {{"kind", "order_ack"},
              {"tableId", order.table_id},
              {"roundId", order.round_id ? Json(*order.round_id) : Json()},
              {"side", order.side},
              {"status", outcome.accepted >= 1 ? "acked" : "rejected"},
              {"at", at}};
  if (outcome.accepted > 0) {
    ack["amount"] = outcome.accepted;
    ack["expected"] = order.amount;
    if (outcome.accepted != order.amount) ack["mismatch"] = true;
  }
  if (outcome.code) {
    ack["code"] = *outcome.code;
    ack["text"] = ack_text(*outcome.code);
  }
  events.push_back(std::move(ack));
  return events;
}

}  // namespace quorvane
