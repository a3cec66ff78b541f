#include "evolution/input/demo_input.h"
#include "evolution/input/order_refusal.h"
#include "evolution/input/placement.h"

namespace quorvane {
namespace {

constexpr std::size_t context_chips = 12;
constexpr std::size_t logged_chips = 16;

std::string logged_chip_list(const std::vector<std::int64_t>& chips) {
  std::string text = "[";
  for (std::size_t index = 0; index < chips.size() && index < logged_chips; ++index) {
    text += (index == 0 ? "" : ", ") + std::to_string(chips[index]);
  }
  return text + "]";
}

}  // namespace

std::string plan_steps_text(const ChipPlan& plan) {
  std::string text;
  for (const ChipStep& step : plan) {
    text += (text.empty() ? "" : ",") + std::to_string(step.chip) + "x" + std::to_string(step.clicks);
  }
  return text;
}

Task<> report_order_failure(DemoInput& input, Window& window, const PreparedRoom& room,
                            const PlacementFailure& failure) {
  EventLoop& loop = input.loop();
  const std::string key = std::string(failure.code) + "|" + std::string(failure.stage);
  const ReportThrottle::Answer allowed = input.failure_throttle.allow(key, loop.now());
  const Result<RoomProbe, ProbeFailure> reading = co_await probe_room(loop, window, room.table_id, room.side);
  const RoomProbe* read = reading ? &*reading : nullptr;

  std::string why = failure.detail.empty() ? "-" : std::string(failure.detail);
  if (read && read->spot) why += "/" + *read->spot;
  const std::int64_t ms = whole_ms(loop.since(failure.start));
  const std::string probes = std::to_string(failure.good_probes) + "/" + std::to_string(failure.failed_probes);
  Json context = {{"code", failure.code},
                  {"stage", failure.stage},
                  {"tableId", room.table_id},
                  {"steps", plan_steps_text(room.plan)},
                  {"view", reading_view(read)},
                  {"selected", read && read->selected ? Json(*read->selected) : Json()},
                  {"chips", read ? Json(joined_chips(read->chips, context_chips)) : Json()},
                  {"seconds", read && read->seconds ? Json(*read->seconds) : Json()},
                  {"limits", read ? Json(limits_text(*read)) : Json()},
                  {"why", why},
                  {"ms", ms},
                  {"lockMs", room.lock_ms},
                  {"prepMs", room.prep_ms},
                  {"checkMs", failure.check_ms},
                  {"presses", failure.presses},
                  {"probes", probes}};
  input.reports().write_log("evolution_order",
                            {{"event", "failed"},
                             {"code", std::string(failure.code)},
                             {"stage", std::string(failure.stage)},
                             {"why", why},
                             {"ms", std::to_string(ms)},
                             {"found", read ? (read->found ? "true" : "false") : "?"},
                             {"selected", read && read->selected ? std::to_string(*read->selected) : "-"},
                             {"seconds", read && read->seconds ? std::to_string(*read->seconds) : "-"},
                             {"chips", read ? logged_chip_list(read->chips) : "-"},
                             {"presses", std::to_string(failure.presses)},
                             {"probes", probes}});
  if (!allowed.allowed) co_return;
  const std::string_view step = failure.stage == "chip" ? "칩을 고르지 못함" : "베팅 자리를 누르지 못함";
  input.reports().queue_report(
      {{"kind", "evo_order_failed"},
       {"message", "에볼 주문 실패 · " + std::string(step) + " · " + std::string(failure.code)},
       {"count", saturating_next(allowed.suppressed)},
       {"context", std::move(context)}});
}

}  // namespace quorvane
