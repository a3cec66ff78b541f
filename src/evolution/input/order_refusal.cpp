#include "evolution/input/order_refusal.h"

#include "evolution/input/demo_input.h"

namespace quorvane {
namespace {

constexpr std::size_t context_chips = 12;

template <typename T>
Json optional_json(const std::optional<T>& value) {
  return value ? Json(*value) : Json();
}

std::string optional_text(const std::optional<std::int64_t>& value) { return value ? std::to_string(*value) : "-"; }

}  // namespace

std::string_view reading_view(const RoomProbe* reading) {
  if (!reading) return "unread";
  if (reading->menu_open) return "menu";
  return reading->found ? "found" : "missing";
}

std::string joined_chips(const std::vector<std::int64_t>& chips, std::size_t count) {
  std::string text;
  for (std::size_t index = 0; index < chips.size() && index < count; ++index) {
    text += (index == 0 ? "" : ",") + std::to_string(chips[index]);
  }
  return text;
}

std::string limits_text(const RoomProbe& reading) {
  const auto bound = [](const std::optional<std::int64_t>& value) { return value ? std::to_string(*value) : ""; };
  return bound(reading.min) + "-" + bound(reading.max);
}

Json refusal_context(const Refusal& refusal, Instant now) {
  const RoomProbe* reading = refusal.reading;
  const std::int64_t deadline_ms = refusal.deadline > now ? whole_ms(refusal.deadline - now) : 0;
  return {{"code", refusal.code},
          {"stage", "prepare"},
          {"tableId", refusal.table_id},
          {"amount", refusal.amount},
          {"why", refusal.why},
          {"view", reading_view(reading)},
          {"seconds", reading ? optional_json(reading->seconds) : Json()},
          {"cards", reading ? Json(reading->cards) : Json()},
          {"selected", reading ? optional_json(reading->selected) : Json()},
          {"chips", reading ? Json(joined_chips(reading->chips, context_chips)) : Json()},
          {"limits", reading ? Json(limits_text(*reading)) : Json()},
          {"deadlineMs", deadline_ms},
          {"wallet", reading ? optional_json(reading->wallet) : Json()},
          {"lockMs", refusal.lock_ms},
          {"prepMs", refusal.prep_ms},
          {"mount", refusal.mount}};
}

void record_order_refusal(DemoInput& input, const Refusal& refusal) {
  if (refusal.code == evo_code::session_expired) return;
  const Instant now = input.loop().now();
  const std::string key = "prepare|" + std::string(refusal.code) + "|" + std::string(refusal.why);
  const ReportThrottle::Answer allowed = input.refusal_throttle.allow(key, now);
  Json context = refusal_context(refusal, now);
  const RoomProbe* reading = refusal.reading;
  input.reports().write_log("evolution_order",
                            {{"event", "refused"},
                             {"code", std::string(refusal.code)},
                             {"why", std::string(refusal.why)},
                             {"view", std::string(reading_view(reading))},
                             {"seconds", reading ? optional_text(reading->seconds) : "-"},
                             {"cards", reading ? std::to_string(reading->cards) : "-"},
                             {"deadlineMs", std::to_string(context["deadlineMs"].get<std::int64_t>())},
                             {"lockMs", std::to_string(refusal.lock_ms)},
                             {"prepMs", std::to_string(refusal.prep_ms)},
                             {"mount", std::string(refusal.mount)}});
  if (!allowed.allowed) return;
  input.reports().queue_report(
      {{"kind", "evo_order_failed"},
       {"message", "에볼 주문 실패 · 누르기 전 거절(" + std::string(refusal.why) + ") · " + std::string(refusal.code)},
       {"count", saturating_next(allowed.suppressed)},
       {"context", std::move(context)}});
}

}  // namespace quorvane
