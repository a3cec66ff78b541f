/*
 * Places one demo order by pressing chips and the side's betting spot with native mouse events,
 * then reads the page to learn how much of the stake is there. A Placement first presses its plan,
 * then checks the stake if a press may have landed, and restores the room list at the end. Each
 * press goes through press_target, which asks the page for the point, hovers, asks again and
 * clicks only if the point held still. Once pressed_ is set, a stake may be on the table, so an
 * order that no reading confirms ends as unknown.
 */
#include "evolution/input/placement.h"

#include <cmath>

#include "base/async.h"
#include "evolution/input/demo_input.h"
#include "evolution/input/page_script.h"
#include "webview/evaluation.h"

namespace quorvane {
namespace {

// The most time that may pass between asking for a target and pressing it; beyond it the point
// counts as stale.
constexpr Duration press_reads_max = 1500ms;
// Time kept back from chip picking for each spot click still to come.
constexpr Duration per_click_left = 350ms;
// Serves twice: a tray opened more recently than this is not opened again, and a failed pick waits
// this long after opening before it closes the tray.
constexpr Duration tray_reopen_after = 1200ms;
constexpr Duration chip_pause = 320ms;
constexpr Duration retry_pause = 250ms;
// Not a pause but the time that must be left before the chip deadline for another step to be worth
// starting.
constexpr Duration retry_room = 1300ms;
constexpr Duration after_spot_press = 220ms;
constexpr Duration check_pause = 250ms;
constexpr Duration check_max = 1500ms;
constexpr std::uint32_t chip_attempts_max = 5;
// Retries after the first try, so each click gets up to three; chip_attempts_max counts the first
// attempt too.
constexpr std::uint64_t spot_retries_max = 2;

// In press_target these reasons arise before the mouse button goes down, so trying again cannot
// double a stake.
bool is_retried(std::string_view why) { return why == "slow" || why == "moved" || why == "no_target"; }

std::string_view action_of(const Json& request) { return as_text(member(request, "action")).value_or(""); }

PressFailure press_failure(std::string_view code, std::string_view why) {
  return {std::string(code), std::string(why)};
}

// Counted in whole milliseconds from `since`.
std::string ms_since(const EventLoop& loop, Instant since) { return std::to_string(whole_ms(loop.since(since))); }

// The && makes the script do nothing on a page that does not define the function. The result is
// not looked at, so a failure here does not affect the order.
void keep_alive(Window& window, bool accepted) {
  window.evaluate(accepted ? "window.__quorvaneDemoAutoBet && window.__quorvaneDemoAutoBet(true);"
                           : "window.__quorvaneDemoAutoBet && window.__quorvaneDemoAutoBet();");
}

struct ChipFailure {
  std::string code;
  std::string why;
  std::uint32_t attempts = 0;
};

// One placement: its counters, its failure and its phases.
class Placement {
 public:
  Placement(DemoInput& input, std::shared_ptr<Window> window, Instant deadline, const PreparedRoom& room,
            StillArmed still_armed)
      : input_(input),
        loop_(input.loop()),
        window_(std::move(window)),
        deadline_(deadline),
        room_(room),
        still_armed_(std::move(still_armed)) {}

  // Runs the phases in order and turns their counters and failure into the outcome. Failures are
  // recorded in members, not thrown, so the room list is restored and the final log line written
  // whether or not anything was pressed.
  Task<PlacementOutcome> run() {
    keep_alive(*window_, false);
    start_ = loop_.now();
    // The order's own deadline and the room's both bind; the earlier one wins.
    press_deadline_ = std::min(deadline_, room_.press_deadline);
    co_await press_plan();

    PlacementOutcome outcome{.round_close_at = room_.round_close_at, .pressed = pressed_};
    std::optional<std::int64_t> seen;
    std::uint64_t check_ms = 0;
    if (!pressed_) {
      outcome.code = failure_code_.value_or(std::string(evo_code::input_unavailable));
      outcome.stage = failure_stage_.empty() ? "chip" : failure_stage_;
      // A stop that came during the chip pick is no failure of the page.
      if (*outcome.code != live_error::not_armed) co_await report(*outcome.code, outcome.stage, 0);
    } else {
      const Instant check_start = loop_.now();
      seen = co_await check_acceptance();
      check_ms = static_cast<std::uint64_t>(whole_ms(loop_.since(check_start)));
      outcome.stage = failure_stage_;
      outcome.stake_read = seen.has_value();
      // Only what was added counts. With 5000 before and an amount of 20000, a reading of 25000
      // gives 20000 and one of 15000 gives 10000; a reading below 5000 gives 0, and one above
      // 25000 is held to 20000.
      outcome.accepted = seen ? std::clamp(*seen - room_.before, std::int64_t{0}, room_.amount) : 0;
      if (outcome.accepted > 0) {
        keep_alive(*window_, true);
        input_.last_player_at = loop_.now();
        outcome.code = failure_code_;
        // A recorded failure explains a short stake better than the general code, so it is kept.
        // It also stays when the full stake is there.
        if (!outcome.code && outcome.accepted < room_.amount) outcome.code = std::string(evo_code::partial);
        outcome.clock = room_.clock;
      } else {
        // A stake that no reading showed may still be there: its round is watched for the result.
        if (!seen) outcome.clock = room_.clock;
        // With no reading the code is unknown, whatever failure was recorded before. If a reading
        // showed nothing added, the recorded failure comes first and "not accepted" is used only
        // without one.
        outcome.code =
            !seen ? std::string(evo_code::input_unknown) : failure_code_.value_or(std::string(evo_code::not_accepted));
        co_await report(*outcome.code, failure_stage_.empty() ? "spot" : failure_stage_, check_ms);
      }
    }

    const bool restored = co_await restore_room_list_eval(loop_, *window_);
    input_.reports().write_log("evolution_press",
                               {{"step", "done"},
                                {"presses", std::to_string(presses_)},
                                {"accepted", std::to_string(outcome.accepted)},
                                {"amount", std::to_string(room_.amount)},
                                {"before", std::to_string(room_.before)},
                                {"seen", seen ? std::to_string(*seen) : "-"},
                                {"code", outcome.code.value_or("-")},
                                {"ms", ms_since(loop_, start_)},
                                {"lockMs", std::to_string(room_.lock_ms)},
                                {"prepMs", std::to_string(room_.prep_ms)},
                                {"checkMs", std::to_string(check_ms)},
                                {"probes", std::to_string(good_probes_) + "/" + std::to_string(failed_probes_)},
                                {"restoreOk", restored ? "true" : "false"}});
    co_return outcome;
  }

 private:
  void record_failure(std::string_view code, std::string_view stage, std::string detail) {
    failure_code_ = std::string(code);
    failure_stage_ = std::string(stage);
    failure_detail_ = std::move(detail);
  }

  Task<> report(std::string_view code, std::string_view stage, std::uint64_t check_ms) {
    co_await report_order_failure(input_, *window_, room_,
                                  {.start = start_,
                                   .code = code,
                                   .stage = stage,
                                   .detail = failure_detail_,
                                   .check_ms = check_ms,
                                   .presses = presses_,
                                   .good_probes = good_probes_,
                                   .failed_probes = failed_probes_});
  }

  // Picks each chip of the plan and clicks it on the spot. A failure at any step ends the whole
  // plan; clicks already made stay on record, so run still checks the stake.
  Task<> press_plan() {
    std::uint64_t clicks_left = 0;
    for (const ChipStep& step : room_.plan) clicks_left += step.clicks;
    for (const ChipStep& step : room_.plan) {
      // Counts this step's own clicks as well. For a plan of one click and then two, the first
      // chip must be picked 3 * 350 = 1050 ms before the press deadline, the second 700 ms before
      // it.
      const Duration reserved = per_click_left * static_cast<std::int64_t>(clicks_left);
      // If the reserve is longer than the deadline's whole distance from the clock's zero, the
      // current time is used, so the subtraction cannot go below zero. The pick then gets one
      // attempt and no retry.
      const Instant chip_deadline = press_deadline_ - Instant{} < reserved ? loop_.now() : press_deadline_ - reserved;
      clicks_left -= step.clicks;
      Result<std::uint32_t, ChipFailure> picked = co_await pick_chip(step.chip, chip_deadline);
      const std::uint32_t attempts = picked ? *picked : picked.error().attempts;
      input_.reports().write_log("evolution_press", {{"step", "chip"},
                                                     {"chip", std::to_string(step.chip)},
                                                     {"ms", ms_since(loop_, start_)},
                                                     {"tries", std::to_string(attempts)},
                                                     {"result", picked ? "ok" : picked.error().why}});
      if (!picked) {
        const ChipFailure& failed = picked.error();
        // Several attempts are added to the reason, so "moved" after three becomes "moved*3".
        record_failure(failed.code, "chip",
                       failed.attempts <= 1 ? failed.why : failed.why + "*" + std::to_string(failed.attempts));
        co_return;
      }
      // The chip pick waits on the page; a stop asked meanwhile ends the order before any money is on the table.
      if (!pressed_ && still_armed_ && !still_armed_()) {
        record_failure(live_error::not_armed, "spot", "disarmed");
        co_return;
      }
      if (!co_await press_spot(step)) co_return;
    }
  }

  // False when pressing ends here.
  Task<bool> press_spot(const ChipStep& step) {
    const Json request = {{"action", "evo_spot"}, {"side", room_.side}, {"tableId", room_.table_id}};
    for (std::uint64_t click = 0; click < step.clicks; ++click) {
      for (std::uint64_t tries = 0;; ++tries) {
        // Checked before every try, retries included, so a pause cannot carry a new press past the
        // deadline.
        if (loop_.now() >= press_deadline_) {
          record_failure(evo_code::betting_closed, "spot", "late");
          co_return false;
        }
        const Result<void, PressFailure> pressed = co_await press_target(input_, *window_, request);
        input_.reports().write_log("evolution_press", {{"step", "spot"},
                                                       {"n", std::to_string(presses_ + 1)},
                                                       {"try", std::to_string(tries + 1)},
                                                       {"chip", std::to_string(step.chip)},
                                                       {"ms", ms_since(loop_, start_)},
                                                       {"result", pressed ? "ok" : pressed.error().why}});
        if (pressed) {
          pressed_ = true;
          ++presses_;
          co_await sleep_for(loop_, after_spot_press);
          break;
        }
        const PressFailure& failed = pressed.error();
        // The code alone is not enough: "auth" comes with the same code but ends the order at
        // once.
        if (failed.code == evo_code::room_unavailable && is_retried(failed.why) && tries < spot_retries_max) {
          co_await sleep_for(loop_, retry_pause);
          continue;
        }
        // The button may have gone down, so the click is not repeated, which could double the
        // stake. Setting pressed_ makes run read the stake, while presses_ keeps counting
        // confirmed clicks only.
        if (failed.code == evo_code::input_unknown) pressed_ = true;
        record_failure(failed.code, "spot", failed.why);
        co_return false;
      }
    }
    co_return true;
  }

  // Loops until a reading of the page shows the chip selected, and gives the number of attempts, 0
  // if it was selected from the start. A failed probe ends the pick at once; a failed press may be
  // retried.
  Task<Result<std::uint32_t, ChipFailure>> pick_chip(std::int64_t chip, Instant chip_deadline) {
    std::uint32_t attempts = 0;
    std::optional<Instant> opened_at;
    // Captures attempts by reference, so the failure carries the count at the moment it is called.
    const auto ended = [&](std::string code, std::string why) {
      return fail(ChipFailure{std::move(code), std::move(why), attempts});
    };
    while (true) {
      Result<RoomProbe, ProbeFailure> reading = co_await probe_room(loop_, *window_, room_.table_id, room_.side);
      if (!reading) co_return ended(reading.error().code, reading.error().why);
      if (reading->selected == chip) {
        // An open tray over the spot is closed before the spot press, but only with 1300 ms to
        // spare. Otherwise the chip still counts as picked and the spot press goes ahead with the
        // tray open.
        if (reading->spot && reading->spot->starts_with("covered") && reading->revolver &&
            loop_.now() + retry_room <= chip_deadline) {
          co_await close_tray(std::nullopt);
        }
        co_return attempts;
      }
      ++attempts;
      std::string why;
      // Just after an opening, a reading without the tray does not lead to a second press on the
      // opener; the chip press is tried directly.
      const bool recently_opened = opened_at && loop_.since(*opened_at) < tray_reopen_after;
      if (!recently_opened && !reading->revolver) {
        if (Result<void, PressFailure> open = co_await press_target(input_, *window_, {{"action", "open_chip"}});
            !open) {
          why = open.error().why;
        } else {
          opened_at = loop_.now();
          co_await sleep_for(loop_, chip_pause);
        }
      }
      // An empty why means that every step of this attempt has worked so far; the first failure
      // skips the rest and goes to the retry decision.
      if (why.empty()) {
        if (Result<void, PressFailure> pick =
                co_await press_target(input_, *window_, {{"action", "evo_chip"}, {"amount", chip}});
            !pick) {
          why = pick.error().why;
        }
      }
      if (why.empty()) {
        co_await sleep_for(loop_, chip_pause);
        // A press that was sent does not prove the chip was chosen, so the page is read again
        // before success is reported.
        Result<RoomProbe, ProbeFailure> check = co_await probe_room(loop_, *window_, room_.table_id);
        if (!check) co_return ended(check.error().code, check.error().why);
        if (check->selected == chip) co_return attempts;
        why = "not_selected";
      }
      // Another attempt needs 250 + 1300 = 1550 ms before the chip deadline, besides a reason that
      // may pass and fewer than five attempts made.
      const bool again = (is_retried(why) || why == "not_selected") && attempts < chip_attempts_max &&
                         loop_.now() + retry_pause + retry_room <= chip_deadline;
      if (again) {
        co_await sleep_for(loop_, retry_pause);
        continue;
      }
      // Closes the tray only if this pick opened it; one that was already open is left as it was.
      if (opened_at) co_await close_tray(*opened_at + tray_reopen_after);
      co_return ended(std::string(evo_code::input_unavailable), why);
    }
  }

  // Closes the tray by pressing the chip already selected, since pressing another would change the
  // choice. It does nothing if the tray is not showing or no chip is selected. Whether it worked
  // is only logged and does not change the order's outcome.
  Task<> close_tray(std::optional<Instant> not_before) {
    if (not_before && *not_before > loop_.now()) co_await sleep_until(loop_, *not_before);
    const Result<RoomProbe, ProbeFailure> reading = co_await probe_room(loop_, *window_, room_.table_id);
    if (!reading || !reading->revolver || !reading->selected) co_return;
    const Result<void, PressFailure> pressed =
        co_await press_target(input_, *window_, {{"action", "evo_chip"}, {"amount", *reading->selected}});
    bool closed = false;
    if (pressed) {
      co_await sleep_for(loop_, chip_pause);
      const Result<RoomProbe, ProbeFailure> after = co_await probe_room(loop_, *window_, room_.table_id);
      closed = after && !after->revolver;
    }
    input_.reports().write_log("evolution_press", {{"step", "tray"},
                                                   {"chip", std::to_string(*reading->selected)},
                                                   {"closed", closed ? "true" : "false"},
                                                   {"result", pressed ? "ok" : pressed.error().why}});
  }

  // The side's stake as last read, or nothing when no reading showed it.
  Task<std::optional<std::int64_t>> check_acceptance() {
    const Instant check_start = loop_.now();
    std::optional<std::int64_t> seen;
    while (true) {
      const Result<RoomProbe, ProbeFailure> reading = co_await probe_room(loop_, *window_, room_.table_id);
      if (!reading) {
        ++failed_probes_;
      } else {
        ++good_probes_;
        // A failed probe, or a good one that shows no stake for the side, leaves an earlier
        // reading in place.
        if (const std::optional<std::int64_t> stake = reading->stake_on(room_.side)) {
          seen = stake;
          if (*seen == room_.before + room_.amount) co_return seen;
        }
      }
      // Tested after the probe, so at least one reading is tried, and the last one may end later
      // than 1.5 s.
      if (loop_.now() >= check_start + check_max) co_return seen;
      co_await sleep_for(loop_, check_pause);
    }
  }

  DemoInput& input_;
  EventLoop& loop_;
  // Shared ownership keeps the window alive while the coroutines are suspended.
  std::shared_ptr<Window> window_;
  const Instant deadline_;
  // Only a reference: the caller's room must outlive the placement.
  const PreparedRoom& room_;
  const StillArmed still_armed_;
  Instant start_;
  Instant press_deadline_;
  std::uint32_t presses_ = 0;
  // True once a button press may have reached the page, even if it was not confirmed, so it can be
  // true while presses_ is 0.
  bool pressed_ = false;
  std::optional<std::string> failure_code_;
  std::string failure_stage_;
  std::string failure_detail_;
  std::uint32_t good_probes_ = 0;
  std::uint32_t failed_probes_ = 0;
};

}  // namespace

// Finds the target with the request's script and clicks it once, without retries. The code tells
// how far it came: evo_code::input_unknown is given only after the button events were sent, the
// other failures only before, so a caller may repeat those without doubling a click.
Task<Result<void, PressFailure>> press_target(DemoInput& input, Window& window, const Json& request) {
  EventLoop& loop = input.loop();
  const std::string_view action = action_of(request);
  const std::string script = demo_input_script(request);
  const Instant start = loop.now();

  const EvalResult first_reply = co_await eval_small(loop, window, script);
  if (!first_reply) co_return fail(press_failure(evo_code::input_unavailable, name_of(first_reply.error())));
  const std::optional<TargetPoint> first = read_target_point(*first_reply);
  if (!first || first->action != action || !is_pressable(first->point)) {
    co_return fail(press_failure(evo_code::room_unavailable, "no_target"));
  }
  // Hovering comes before the second reading, so that a shift caused by the pointer itself shows
  // up there and not under the click.
  if (!co_await dispatch_native_mouse(loop, window, MouseEvent::moved, first->point)) {
    co_return fail(press_failure(evo_code::input_unavailable, "hover"));
  }
  const EvalResult second_reply = co_await eval_small(loop, window, script);
  if (!second_reply) co_return fail(press_failure(evo_code::input_unavailable, name_of(second_reply.error())));
  const std::optional<TargetPoint> second = read_target_point(*second_reply);
  if (!second) co_return fail(press_failure(evo_code::room_unavailable, "moved"));
  if (second->action != action || !is_same_place(first->point, second->point)) {
    input.reports().write_log("evolution_press",
                              {{"step", "moved"},
                               {"action", std::string(action)},
                               {"dx", std::to_string(std::llround(second->point.x - first->point.x))},
                               {"dy", std::to_string(std::llround(second->point.y - first->point.y))}});
    co_return fail(press_failure(evo_code::room_unavailable, "moved"));
  }
  if (loop.since(start) > press_reads_max) co_return fail(press_failure(evo_code::room_unavailable, "slow"));
  // The window may have left the page during the waits above, so this is asked right before the
  // button goes down.
  if (!is_evolution_page(input.hosts(), &window)) co_return fail(press_failure(evo_code::room_unavailable, "auth"));
  // The release is sent even when the press reports failure, so that the button is not left held
  // down. If either fails, the click may or may not have counted.
  const bool pressed = co_await dispatch_native_mouse(loop, window, MouseEvent::pressed, second->point);
  const bool released = co_await dispatch_native_mouse(loop, window, MouseEvent::released, second->point);
  if (!pressed || !released) co_return fail(press_failure(evo_code::input_unknown, "input"));
  co_return Result<void, PressFailure>();
}

// The coroutine holds the window and the placement until run ends, but input and room are
// references that the caller must keep alive until the task is done.
Task<PlacementOutcome> place_demo_order(DemoInput& input, std::shared_ptr<Window> window, Instant deadline,
                                        const PreparedRoom& room, StillArmed still_armed) {
  Placement placement(input, std::move(window), deadline, room, std::move(still_armed));
  co_return co_await placement.run();
}

// Acts only if the room was mounted, for a caller that has a prepared room; Placement::run does
// its own restore without asking.
Task<> restore_room_list(EventLoop& loop, Window& window, const PreparedRoom& room) {
  if (room.mounted) co_await restore_room_list_eval(loop, window);
}

}  // namespace quorvane
