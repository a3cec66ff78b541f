/*
 * Decides from readings of the page whether an order can be pressed and turns it into a chip plan
 * with time limits. Preparation::run goes from checks that need no page to a first reading, a
 * mount if the row is missing, checks of the room and finally the plan. The last reading and the
 * instant it arrived are kept together, as all time limits are counted from that instant. Refusals
 * without a reading go through refused(), later ones through refused_after_reading(), which also
 * puts a moved room list back. The planning functions at the end hold no state.
 */
#include "evolution/input/room_preparation.h"

#include <algorithm>
#include <ctime>
#include <numeric>

#include "base/async.h"
#include "base/text.h"
#include "evolution/input/demo_input.h"
#include "evolution/input/order_refusal.h"
#include "evolution/input/page_script.h"
#include "evolution/input/pending_orders.h"
#include "evolution/upkeep/upkeep_status.h"
#include "webview/evaluation.h"

namespace quorvane {
namespace {

constexpr int mount_attempts_max = 2;
constexpr int readings_per_mount = 3;
constexpr Duration mount_reading_pause = 120ms;
// Together with the three seconds spared below, this leaves at least one second for pressing,
// counted from the reading.
constexpr std::int64_t seconds_needed = 4;
// Betting must still be open this long after the last press.
constexpr std::int64_t seconds_spared = 3;
constexpr Duration order_margin = 1500ms;
// A few more clicks with the chip already selected are accepted to save a change of chip; beyond
// ten the plan with the fewest chips is used.
constexpr std::uint64_t selected_clicks_max = 10;
// Bounds the two tables in plan_fewest_chips, which have one entry per unit. With a unit of 1000
// the largest amount is 200,000,000.
constexpr std::int64_t plan_units_max = 200'000;
constexpr std::uint64_t plan_clicks_max = 12;
constexpr Duration per_click = 350ms;
constexpr Duration per_switch = 300ms;
constexpr std::size_t mount_reply_depth = 2;

// Entries must be in lower case and without spaces or hyphens, because has_unsupported_rules folds
// the room's name that way before it searches.
constexpr std::array<std::string_view, 9> unsupported_rules = {"lightning",  "라이트닝",     "nocommission",
                                                               "노커미션",   "goldenwealth", "골든웰스",
                                                               "prosperity", "프로스퍼리티", "xxxtreme"};

// The reasons that the page's mount may give without moving, kept as they are.
constexpr std::array<std::string_view, 8> known_mount_reasons = {"no_list",   "unknown",   "no_observer", "hidden",
                                                                 "menu_open", "bad_table", "same_place",  "error"};

// The page's answer to "evo_mount", read strictly: a missing field or an unknown key makes the
// whole answer unreadable, which is reported as "mount_parse".
struct MountReply {
  std::string action;
  bool moved = false;
  std::string reason;

  static constexpr auto unknown_keys = UnknownKeys::refuse;
  static constexpr auto fields() {
    return std::tuple{field("action", &MountReply::action, Presence::required),
                      field("moved", &MountReply::moved, Presence::required),
                      field("reason", &MountReply::reason, Presence::required)};
  }
};

// The refusals whose cause may be an expired demo session.
bool needs_session_check(std::string_view why) {
  return why == "not_found" || why == "menu_open" || why == "cards" || why == "seconds";
}

// Reduces the reply to one status word. "moved" alone makes the caller read the room again. A
// reason outside the known list becomes "other", so free text from the page doesn't reach the
// record.
std::string mount_status_of(const EvalResult& reply) {
  if (!reply) return std::string(name_of(reply.error()));
  const auto read = parse_json_strict(*reply, mount_reply_depth);
  // Null is valid JSON but no record, so it is told apart here; further down it would count as
  // "mount_parse".
  if (read && read->is_null()) return "no_multiplay";
  std::optional<MountReply> answer = read_record_or_array<MountReply>(*reply, 3, mount_reply_depth);
  if (!answer) return "mount_parse";
  if (answer->action != "evo_mount") return "no_multiplay";
  if (answer->moved) return "moved";
  if (answer->reason == "mounted") return "already";
  if (std::ranges::find(known_mount_reasons, answer->reason) != known_mount_reasons.end()) return answer->reason;
  return "other";
}

// One preparation: its readings, its mount and where it ends.
class Preparation {
 public:
  Preparation(DemoInput& input, std::shared_ptr<Window> window, const OrderToPrepare& order)
      : input_(input), loop_(input.loop()), window_(std::move(window)), order_(order), start_(loop_.now()) {}

  Task<Result<PreparedRoom>> run() {
    // These checks need nothing from the page, so an order that fails here ends before the first
    // probe.
    if (!is_evolution_page(input_.hosts(), window_.get())) co_return early("not_evo_window");
    if (!is_evolution_table_id(order_.table_id)) co_return early("not_evo_table");
    if (!input_.demo_mode_enabled()) co_return refused(evo_code::demo_off, "demo_off");
    if (order_.side != "P" && order_.side != "B") co_return early("bad_side");
    const std::string side = order_.side == "P" ? "Player" : "Banker";

    Result<RoomProbe, ProbeFailure> first = co_await probe_room(loop_, *window_, order_.table_id);
    if (!first) co_return refused(first.error().code, first.error().why);
    keep(std::move(*first));
    // May replace the reading; all checks below judge the latest one.
    co_await mount_when_missing();

    const RoomProbe& room = *reading_;
    if (!room.found || room.menu_open)
      co_return co_await refused_after_reading(room.menu_open ? "menu_open" : "not_found");
    if (room.name && has_unsupported_rules(*room.name)) co_return co_await refused_after_reading("rules");
    if (room.cards != 0) co_return co_await refused_after_reading("cards");
    // An unread countdown is refused like a short one, since no deadline could be computed from
    // it.
    if (!room.seconds || *room.seconds < seconds_needed) co_return co_await refused_after_reading("seconds");
    // A limit that was not read is not checked, and a maximum of 0 counts as no maximum.
    if ((room.min && order_.amount < *room.min) || (room.max && *room.max > 0 && order_.amount > *room.max)) {
      co_return co_await refused_after_reading("limits");
    }
    // A balance that could not be read does not stop the order.
    if (room.wallet && *room.wallet < order_.amount) co_return co_await refused_after_reading("wallet");
    // The stake already on the side is the base from which the accepted amount is measured later,
    // so an unread stake ends the order here.
    const std::optional<std::int64_t> before = room.stake_on(side);
    if (!before) co_return co_await refused_after_reading("no_spot");

    std::optional<ChipPlan> plan = plan_with_selected_chip(order_.amount, room.chips, room.selected);
    if (!plan) co_return co_await refused_after_reading("no_chip_plan");
    // With 10 seconds on the last reading, pressing must end 7 seconds after that reading, or at
    // the order's own deadline if that comes first.
    const Instant press_deadline =
        std::min(order_deadline(), probed_at_ + std::chrono::seconds(*room.seconds - seconds_spared));
    // The plan with the selected chip can be the slower one. For 50000 with 5000 selected it takes
    // 10 clicks, 3.5 s; a single 50000 chip takes one change and one click, 650 ms. The order is
    // late if the plan with the fewest chips doesn't fit either.
    if (!plan_fits_before(room.selected, loop_.now(), press_deadline, *plan)) {
      plan = plan_fewest_chips(order_.amount, room.chips, room.selected);
      if (!plan || !plan_fits_before(room.selected, loop_.now(), press_deadline, *plan)) {
        co_return co_await refused_after_reading("late");
      }
    }
    co_return PreparedRoom{.table_id = std::string(order_.table_id),
                           .plan = std::move(*plan),
                           .clock = keep_hms_time(room.clock),
                           .press_deadline = press_deadline,
                           .round_close_at = probed_at_ + std::chrono::seconds(*room.seconds),
                           .side = side,
                           .amount = order_.amount,
                           .before = *before,
                           .lock_ms = order_.lock_ms,
                           .prep_ms = elapsed_ms(),
                           .mounted = mounted()};
  }

 private:
  // Reading and instant are replaced together, because the seconds shown count down from the
  // moment the reading arrived.
  void keep(RoomProbe reading) {
    reading_ = std::move(reading);
    probed_at_ = loop_.now();
  }

  // Both words are set just after the page answered "moved", so this tells whether the room list
  // has to be put back.
  bool mounted() const { return mount_status_ == "found" || mount_status_ == "missed"; }

  Instant order_deadline() const {
    // A deadline less than 1.5 s after the clock's zero is returned as it is, so the subtraction
    // can't go below zero.
    if (order_.margin == DeadlineMargin::none || order_.deadline - Instant{} < order_margin) return order_.deadline;
    return order_.deadline - order_margin;
  }

  Task<> mount_when_missing() {
    // Tries to bring the missing row onto the page, at most twice. An open menu ends the attempts,
    // as it refuses the order anyway.
    for (int attempt = 1; !reading_->found && !reading_->menu_open && attempt <= mount_attempts_max; ++attempt) {
      const EvalResult reply = co_await eval_small(
          loop_, *window_, demo_input_script({{"action", "evo_mount"}, {"tableId", order_.table_id}}));
      const std::string status = mount_status_of(reply);
      if (status != "moved") {
        // The status of a second attempt that didn't move is dropped. Overwriting "missed" from
        // the first would make mounted() false, and the list moved then would not be put back.
        if (attempt == 1) mount_status_ = status;
        co_return;
      }
      for (int reading = 0; reading < readings_per_mount; ++reading) {
        co_await sleep_for(loop_, mount_reading_pause);
        Result<RoomProbe, ProbeFailure> again = co_await probe_room(loop_, *window_, order_.table_id);
        // A failed probe leaves the previous reading in place and uses up one of the three.
        if (!again) continue;
        keep(std::move(*again));
        // A row that is found but shows neither seconds nor cards is read again, as it can't be
        // judged yet.
        if (reading_->menu_open || (reading_->found && (reading_->seconds || reading_->cards > 0))) break;
      }
      mount_status_ = reading_->found ? "found" : "missed";
    }
  }

  std::uint64_t elapsed_ms() const { return static_cast<std::uint64_t>(whole_ms(loop_.since(start_))); }

  Result<PreparedRoom> early(std::string_view why) { return refused(evo_code::room_unavailable, why); }

  // Ends the order without touching the page and records no reading, so it fits just the steps
  // before the first successful probe.
  Result<PreparedRoom> refused(std::string_view code, std::string_view why) {
    record_order_refusal(input_, {.code = code,
                                  .why = why,
                                  .table_id = order_.table_id,
                                  .amount = order_.amount,
                                  .deadline = order_.deadline,
                                  .lock_ms = order_.lock_ms,
                                  .prep_ms = elapsed_ms()});
    return fail(std::string(code));
  }

  // Picks the code from the reason, puts the list back, and looks at the session where an expired
  // one could explain the reason. In that case the code changes while the recorded reason stays.
  Task<Result<PreparedRoom>> refused_after_reading(std::string_view why) {
    std::string_view code = why == "rules"                                        ? evo_code::rules_unsupported
                            : why == "cards" || why == "seconds" || why == "late" ? evo_code::betting_closed
                            : why == "limits" || why == "no_chip_plan"            ? evo_code::amount_unsupported
                            : why == "wallet"                                     ? evo_code::insufficient_points
                                                                                  : evo_code::room_unavailable;
    if (mounted()) co_await restore_room_list_eval(loop_, *window_);
    if (needs_session_check(why)) {
      const std::optional<Upkeep> upkeep = co_await read_upkeep_status(loop_, *window_, input_.reports());
      if (upkeep && upkeep->expired) code = evo_code::session_expired;
    }
    // Has to follow the session check, which knows "not_found" but not "not_mounted".
    if (why == "not_found" && mounted()) why = "not_mounted";
    record_order_refusal(input_, {.code = code,
                                  .why = why,
                                  .table_id = order_.table_id,
                                  .amount = order_.amount,
                                  .reading = &*reading_,
                                  .deadline = order_.deadline,
                                  .lock_ms = order_.lock_ms,
                                  .prep_ms = elapsed_ms(),
                                  .mount = mount_status_});
    co_return fail(std::string(code));
  }

  DemoInput& input_;
  EventLoop& loop_;
  std::shared_ptr<Window> window_;
  // Held by reference, so the caller's order must outlive the whole preparation.
  const OrderToPrepare& order_;
  // Initialised from `loop_`, which therefore has to be declared before it.
  const Instant start_;
  std::optional<RoomProbe> reading_;
  Instant probed_at_;
  std::string mount_status_ = "none";
};

}  // namespace

// The Preparation lives in this coroutine's frame, which keeps it valid across all the waits
// inside run().
Task<Result<PreparedRoom>> prepare_demo_room(DemoInput& input, std::shared_ptr<Window> window,
                                             const OrderToPrepare& order) {
  Preparation preparation(input, std::move(window), order);
  co_return co_await preparation.run();
}

// True says just that the script gave an answer; what it answered is not looked at.
Task<bool> restore_room_list_eval(EventLoop& loop, Window& window) {
  const EvalResult reply = co_await eval_small(loop, window, demo_input_script({{"action", "evo_restore"}}));
  co_return reply.has_value();
}

std::optional<std::string> keep_hms_time(const std::optional<std::string>& text) {
  if (!text || text->size() != 8 || (*text)[2] != ':' || (*text)[5] != ':') return std::nullopt;
  const auto part = [&](std::size_t at, int max) {
    const std::optional<int> value = parse_integer<int>(std::string_view(*text).substr(at, 2));
    // The digit check keeps out a part such as "-5", which would pass the upper bound.
    return value && is_ascii_digit(static_cast<unsigned char>((*text)[at])) && *value <= max;
  };
  if (!part(0, 23) || !part(3, 59) || !part(6, 59)) return std::nullopt;
  return text;
}

// Spaces and hyphens are dropped and ASCII letters lowered, so "No-Commission" becomes
// "nocommission" and matches. A rule counts wherever it stands in the name.
bool has_unsupported_rules(std::string_view name) {
  std::u32string kept;
  for (const char32_t c : decode_utf8(name)) {
    if (!is_white_space(c) && c != U'-') kept.push_back(c);
  }
  const std::string folded = to_ascii_lower(encode_utf8(kept));
  return std::ranges::any_of(unsupported_rules, [&](std::string_view rule) { return contains(folded, rule); });
}

// 30000 with 10000 selected gives three clicks and no change of chip. 25000 is not a multiple of
// 10000, so it goes to plan_fewest_chips. The test for a positive chip comes first because the
// remainder would otherwise divide by zero.
std::optional<ChipPlan> plan_with_selected_chip(std::int64_t amount, const std::vector<std::int64_t>& chips,
                                                std::optional<std::int64_t> selected) {
  if (selected && *selected > 0 && amount > 0 && amount % *selected == 0 &&
      static_cast<std::uint64_t>(amount / *selected) <= selected_clicks_max) {
    return ChipPlan{{*selected, static_cast<std::uint64_t>(amount / *selected)}};
  }
  return plan_fewest_chips(amount, chips, selected);
}

// Finds the fewest clicks by building up all smaller amounts in steps of the chips' greatest
// common divisor. A greedy choice of the largest chip could miss a shorter plan or fail to meet
// the amount.
std::optional<ChipPlan> plan_fewest_chips(std::int64_t amount, const std::vector<std::int64_t>& chips,
                                          std::optional<std::int64_t> selected) {
  if (amount <= 0) return std::nullopt;
  std::vector<std::int64_t> candidates;
  std::ranges::copy_if(chips, std::back_inserter(candidates),
                       [&](std::int64_t chip) { return chip > 0 && chip <= amount; });
  if (candidates.empty()) return std::nullopt;
  std::ranges::sort(candidates, std::greater{});
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  // Chips 25000 and 5000 give a unit of 5000, so 35000 becomes 7 units. The divisor can't be 0,
  // because at least one positive chip is left.
  const std::int64_t unit =
      std::accumulate(candidates.begin(), candidates.end(), std::int64_t{0},
                      [](std::int64_t left, std::int64_t right) { return std::gcd(left, right); });
  if (amount % unit != 0 || amount / unit > plan_units_max) return std::nullopt;
  const auto units = static_cast<std::size_t>(amount / unit);

  constexpr std::uint64_t unreachable = std::numeric_limits<std::uint64_t>::max();
  std::vector<std::uint64_t> best(units + 1, unreachable);
  std::vector<std::int64_t> chip_of(units + 1, 0);
  best[0] = 0;
  for (std::size_t j = 1; j <= units; ++j) {
    for (const std::int64_t chip : candidates) {
      const auto step = static_cast<std::size_t>(chip / unit);
      // The unreachable test must come before the addition, since the largest value plus 1 wraps
      // to 0. On a tie the entry stays, and as chips run from large to small, the larger one is
      // kept.
      if (step > j || best[j - step] == unreachable || best[j - step] + 1 >= best[j]) continue;
      best[j] = best[j - step] + 1;
      chip_of[j] = chip;
    }
  }
  // Also catches amounts that no mix can form: 7000 from chips of 5000 and 3000 passes the divisor
  // test but is never reached.
  if (best[units] == unreachable || best[units] > plan_clicks_max) return std::nullopt;

  ChipPlan plan;
  for (const std::int64_t chip : candidates) plan.push_back({chip, 0});
  // Walks back through the chosen chips: from 7 units 25000 leads to 2, then 5000 to 1 and to 0,
  // which gives {25000, 1} and {5000, 2}.
  for (std::size_t j = units; j > 0; j -= static_cast<std::size_t>(chip_of[j] / unit)) {
    std::ranges::find(plan, chip_of[j], &ChipStep::chip)->clicks += 1;
  }
  std::erase_if(plan, [](const ChipStep& step) { return step.clicks == 0; });
  const auto first = std::ranges::find(plan, selected.value_or(0), &ChipStep::chip);
  // Moves the selected chip to the front and keeps the order of the others. With 5000 selected,
  // that plan then needs one change instead of two.
  if (selected && first != plan.end()) std::rotate(plan.begin(), first, first + 1);
  return plan;
}

// The first step costs a change unless its chip is known to be selected. For {25000, 1} and {5000,
// 2} with another chip selected that is 3 x 350 + 2 x 300 = 1650 ms.
bool plan_fits_before(std::optional<std::int64_t> selected, Instant now, Instant deadline, const ChipPlan& plan) {
  std::uint64_t clicks = 0;
  for (const ChipStep& step : plan) clicks += step.clicks;
  std::uint64_t switches = plan.empty() ? 0 : plan.size() - 1;
  if (!selected || plan.empty() || plan.front().chip != *selected) ++switches;
  return now + per_click * static_cast<std::int64_t>(clicks) + per_switch * static_cast<std::int64_t>(switches) <
         deadline;
}

}  // namespace quorvane
