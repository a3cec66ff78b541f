/*
 * Drives the order gate through an in-memory Arming and checks both the code it answers and the
 * state it leaves behind. A fixture supplies a freshly armed state and a hand-moved clock, so
 * spacing, expiry and day rolls are tested without sleeping. Tests either admit orders one after
 * another on that shared state, where each step builds on the charges and slots before it, or try
 * a case on a copy. Tickets from an admission are then fed back through the release functions to
 * see that the sums return to what the remaining orders account for.
 */
#include "orders/limits.h"

#include <gtest/gtest.h>

#include "orders/codes.h"

namespace quorvane {
namespace {

// Folds success and refusal into one string, so a single comparison covers both and a mismatch
// prints the code.
std::string outcome(const Result<OrderTicket>& result) { return result ? "ok" : result.error(); }
std::string outcome(const Result<>& result) { return result ? "ok" : result.error(); }

// The default amount equals the fixture's cap per bet, so a plain bet sits exactly on that cap.
// The round is fixed at "1", so bets on one table count toward the same round.
OrderRequest bet(std::string table, std::int64_t amount = 10'000, std::string order_id = "order-1") {
  return {
      .order_id = std::move(order_id), .table_id = std::move(table), .side = "P", .amount = amount, .round_id = "1"};
}

// Carries no side and no amount, as a cancel must; it takes a dispatch slot but adds no charge.
OrderRequest cancel_on(std::string table) {
  return {.order_id = "cancel-1", .table_id = std::move(table), .cancel = true};
}

// Far enough from a default Instant that times such as start - 30s stay after it.
const Instant start = Instant{} + 1000h;

class LimitsTest : public testing::Test {
 protected:
  // The exposure cap is three tables times one full bet, 3 x 10'000, so neither of the two limits
  // hides the other. Setting the last activity starts the 900 s idle count at `start`.
  LimitsTest() {
    arming.per_bet = 10'000;
    arming.max_tables = 3;
    arming.max_round_exposure = 30'000;
    arming.armed_at = arming.last_activity = now;
  }

  // Each order on its own instant, so that spacing plays no part.
  Result<OrderTicket> admit(const OrderRequest& order, std::int64_t tie = 0) {
    // Moves the clock before the check, so after the call `now` is the instant of admission and
    // can stand for the last activity.
    now += 1s;
    return check_order_caps(arming, order, tie, now);
  }

  Instant now = start;
  Arming arming;
};

TEST_F(LimitsTest, EachCapRefusesAndChargesNothing) {
  struct Case {
    std::string name;
    std::function<void(Arming&)> set_up;
    OrderRequest order;
    std::int64_t tie = 0;
    std::string_view code;
  };
  // Each set-up lets one limit refuse. The session case needs 20'000 + 10'000 against 25'000, and
  // t9's 25'000 + 10'000 passes the exposure cap of 30'000. The overflow cases must be refused,
  // not wrap around to a small sum that would fit. For the queue, the last slot at 5'801 ms puts
  // the next at 6'001 ms; seen from 1'000 ms that is a wait of 5'001 ms, above 4'800.
  const std::vector<Case> cases = {
      {"a bet above per bet", {}, bet("t1", 10'100), 0, errors::live_cap_per_bet},
      {"a tie above per bet", {}, bet("t1", 1'000), 10'100, errors::live_cap_per_bet},
      {"an overflowing charge", [](Arming& a) { a.per_bet = std::numeric_limits<std::int64_t>::max(); },
       bet("t1", std::numeric_limits<std::int64_t>::max()), 1, errors::live_cap_per_bet},
      {"the session cap", [](Arming& a) { a.per_session = 25'000, a.session_charged = 20'000; }, bet("t1"), 0,
       errors::live_cap_per_session},
      {"an overflowing session", [](Arming& a) { a.session_charged = std::numeric_limits<std::int64_t>::max(); },
       bet("t1"), 0, errors::live_cap_per_session},
      {"the day cap", [](Arming& a) { a.per_day = 15'000, a.day_charged = 10'000; }, bet("t1"), 0,
       errors::live_cap_per_day},
      {"a fourth table", [](Arming& a) { a.table_history = {{"t1", {}, start}, {"t2", {}, start}, {"t3", {}, start}}; },
       bet("t4", 1'000), 0, errors::live_cap_tables},
      {"the round exposure",
       [](Arming& a) {
         // The order stakes 10'000 plus a tie of 5'000. That 15'000 alone would fit under 20'000,
         // so the refusal has to come from counting the tables already in play.
         a.max_tables = 2, a.max_round_exposure = 20'000, a.table_history = {{"t1", {}, start}, {"t2", {}, start}};
       },
       bet("t1", 10'000), 5'000, errors::live_cap_exposure},
      {"an exposure entry without a table use", [](Arming& a) { a.round_exposure = {{"t9", {"1", start, 25'000}}}; },
       bet("t1", 10'000), 0, errors::live_cap_exposure},
      {"300 orders a minute", [](Arming& a) { a.dispatch_times.assign(300, start - 30s); }, bet("t1"), 0,
       errors::live_rate_limited},
      {"a queue beyond 4.8 s", [](Arming& a) { a.dispatch_times = {start + 5'801ms}; }, bet("t1"), 0,
       errors::live_queue_full},
      {"a wait beyond the window", [](Arming& a) { a.dispatch_times = {start + 1'200ms}; },
       [] {
         // The next slot is 1'200 + 200 = 1'400 ms after `start` and the check runs at 1'000 ms,
         // so the order would wait 400 ms against a window of 300 ms.
         OrderRequest order = bet("t1");
         order.window_ms = 300;
         return order;
       }(),
       0, errors::live_bet_window_closed},
  };
  for (const Case& refused : cases) {
    // `before` is the baseline with the set-up applied and `tried` is what the check may change.
    // The fixture's own arming stays untouched, so the cases do not depend on their order.
    Arming before = arming;
    if (refused.set_up) refused.set_up(before);
    Arming tried = before;
    EXPECT_EQ(check_order_caps(tried, refused.order, refused.tie, now + 1s).error(), refused.code) << refused.name;
    EXPECT_EQ(tried.session_charged, before.session_charged) << refused.name;
    EXPECT_EQ(tried.day_charged, before.day_charged) << refused.name;
    EXPECT_TRUE(tried.open_orders.empty()) << refused.name;
    EXPECT_EQ(tried.table_history.size(), before.table_history.size()) << refused.name;
    // A refused order must not count as activity, or repeated refusals would keep an idle arming
    // from expiring.
    EXPECT_EQ(tried.last_activity, before.last_activity) << refused.name;
  }
}

// The caps are inclusive: three bets of 10'000 reach 30'000 for session, day and exposure and
// still pass.
TEST_F(LimitsTest, AdmitsAtEachCapExactly) {
  arming.per_session = 30'000;
  arming.per_day = 30'000;
  EXPECT_EQ(outcome(admit(bet("t1", 10'000))), "ok");
  EXPECT_EQ(outcome(admit(bet("t2", 10'000))), "ok");
  EXPECT_EQ(outcome(admit(bet("t3", 10'000))), "ok");
  EXPECT_EQ(arming.session_charged, 30'000);
  EXPECT_EQ(arming.day_charged, 30'000);
  EXPECT_EQ(arming.open_orders.size(), 3);
  // A known table is no new table, so a cap of three tables takes it; the session cap does not.
  EXPECT_EQ(outcome(admit(bet("t1", 1'000))), errors::live_cap_per_session);
  // A cap of 0 means no cap; the next order brings the sums to 31'000 and is admitted.
  arming.per_session = 0;
  arming.per_day = 0;
  EXPECT_EQ(outcome(admit(bet("t1", 1'000))), "ok");
  // Three orders were tried on t1, but the one refused by the session cap is not counted as open.
  EXPECT_EQ(arming.open_orders["t1"], 2);
}

// With 200 ms spacing the 25th order waits 24 x 200 = 4'800 ms, exactly the longest wait allowed.
// A 26th would wait 5'000 ms. The default window of 10 s is longer, so it plays no part.
TEST_F(LimitsTest, ABurstIsSpacedAndTheQueueHoldsTwentyFive) {
  for (int index = 0; index < 25; ++index) {
    // Even indexes give 13 cancels and odd ones 12 bets, which is why 12 charges are expected
    // below.
    OrderRequest order = index % 2 == 0 ? cancel_on("t1") : bet("t1", 1'000);
    const Result<OrderTicket> ticket = check_order_caps(arming, order, 0, now);
    ASSERT_TRUE(ticket) << index;
    EXPECT_EQ(ticket->wait, index * 200ms) << index;
    EXPECT_EQ(ticket->dispatch_at, now + index * 200ms) << index;
  }
  EXPECT_EQ(outcome(check_order_caps(arming, cancel_on("t1"), 0, now)), errors::live_queue_full);
  // Cancels took their slots but charged nothing.
  EXPECT_EQ(arming.session_charged, 12 * 1'000);
  EXPECT_EQ(arming.dispatch_times.size(), 25);
}

TEST_F(LimitsTest, TheRateCountsADispatchExactlySixtySecondsOld) {
  arming.dispatch_times.assign(300, now);
  arming.last_activity = now + 60s;
  // A dispatch exactly 60 s old still fills its place in the window. One nanosecond later all 300
  // are pruned, which leaves just the new order's slot.
  EXPECT_EQ(outcome(check_order_caps(arming, bet("t1"), 0, now + 60s)), errors::live_rate_limited);
  EXPECT_EQ(outcome(check_order_caps(arming, bet("t1"), 0, now + 60s + 1ns)), "ok");
  EXPECT_EQ(arming.dispatch_times.size(), 1);
}

TEST_F(LimitsTest, TheWindowIsTenSecondsByDefaultAndAtMostTwoMinutes) {
  // Puts one earlier dispatch 200 ms before the wanted slot, so the order has to wait exactly
  // `wait`. For a wait of 400 ms that dispatch lies at now + 200 ms. Working on a copy keeps the
  // calls independent.
  const auto waiting = [&](std::optional<std::uint64_t> window_ms, Duration wait) {
    Arming tried = arming;
    tried.dispatch_times = {now + wait - order_spacing};
    OrderRequest order = bet("t1");
    order.window_ms = window_ms;
    return outcome(check_order_caps(tried, order, 0, now));
  };
  EXPECT_EQ(waiting(400, 400ms), "ok");
  EXPECT_EQ(waiting(300, 400ms), errors::live_bet_window_closed);
  // A window of 0 is a real value, not a missing one: it admits an order that can leave at once
  // and refuses a wait of even 1 ns.
  EXPECT_EQ(waiting(0, 1ns), errors::live_bet_window_closed);
  EXPECT_EQ(waiting(0, 0ms), "ok");
  EXPECT_EQ(waiting(500'000, 4'800ms), "ok");
  EXPECT_EQ(order_window_ms(OrderRequest{.window_ms = 500'000}), 120'000);
  EXPECT_EQ(order_window_ms(OrderRequest{}), 10'000);
}

TEST_F(LimitsTest, HaltsAreStickyAndExpiryCountsFromTheLastActivity) {
  EXPECT_EQ(outcome(admit(bet("t1"))), "ok");
  const Instant active = now;
  EXPECT_EQ(outcome(check_arming(arming, active + 899s + 999ms)), "ok");
  // Measured from the admission, not from the check 1 ms earlier: asking the gate does not count
  // as activity.
  EXPECT_EQ(outcome(check_arming(arming, active + 900s)), errors::live_arm_expired);
  // Nothing brings it back, not even an accepted report.
  EXPECT_EQ(outcome(apply_arm_report(arming, {.balance = 50'000, .ack = "accepted"}, active + 901s)),
            errors::live_arm_expired);
  // The report's fields are taken before the gate runs, so the balance is stored even though the
  // call answers with the halt.
  EXPECT_EQ(arming.balance, 50'000);
  // At `active` the arming had not yet expired, so this refusal comes from the stored halt and not
  // from the clock.
  EXPECT_EQ(outcome(check_order_caps(arming, bet("t1"), 0, active)), errors::live_arm_expired);

  Arming losing;
  losing.loss_limit = 5'000;
  // A loss equal to the limit already halts.
  losing.realized_profit = -5'000;
  EXPECT_EQ(outcome(check_arming(losing, {})), errors::live_loss_limit);
  Arming poor;
  poor.balance_floor = 5'000;
  // Until a balance has been reported the floor is not applied. A reported 0 is a balance, though,
  // and falls below the floor.
  EXPECT_EQ(outcome(check_arming(poor, {})), "ok");
  EXPECT_EQ(outcome(apply_arm_report(poor, {.balance = 0}, {})), errors::live_balance_floor);
  EXPECT_EQ(poor.halt_code, errors::live_balance_floor);
}

TEST_F(LimitsTest, ADayRollClearsTheDayAndAnOldTicketLowersOnlyTheSession) {
  arming.day_end = now + 30s;
  const Result<OrderTicket> yesterday = admit(bet("t1", 4'000));
  ASSERT_TRUE(yesterday);
  // The first bet fell at start + 1 s, before the day's end at start + 30 s. Two days on, that end
  // has been passed twice, so the index becomes 2 and the end moves by two whole days, keeping its
  // time of day.
  now += 2 * accounting_day;
  // Without this the two-day gap would expire the arming before the day roll could be seen.
  arming.last_activity = now;
  EXPECT_EQ(outcome(check_arming(arming, now)), "ok");
  EXPECT_EQ(arming.day_index, 2);
  EXPECT_EQ(arming.day_charged, 0);
  EXPECT_EQ(*arming.day_end, start + 30s + 2 * accounting_day);
  EXPECT_EQ(outcome(admit(bet("t2", 3'000))), "ok");
  // The session goes from 7'000 to 3'000. The day keeps its 3'000, because the ticket was charged
  // on day 0 and that sum was cleared by the roll.
  return_ticket(arming, *yesterday, "t1");
  EXPECT_EQ(arming.session_charged, 3'000);
  EXPECT_EQ(arming.day_charged, 3'000);
}

TEST_F(LimitsTest, AReturnedTicketFreesItsSlotChargeAndTable) {
  const Result<OrderTicket> first = check_order_caps(arming, bet("t1"), 0, now);
  const Result<OrderTicket> second = check_order_caps(arming, bet("t2", 2'000, "order-2"), 0, now);
  const Result<OrderTicket> third = check_order_caps(arming, bet("t3", 3'000, "order-3"), 0, now);
  ASSERT_TRUE(first && second && third);
  remember_pending_order(arming, bet("t2", 2'000, "order-2"), *second, now);
  release_order_charge(arming, *second, bet("t2", 2'000, "order-2"));
  EXPECT_TRUE(arming.pending_orders.empty());
  EXPECT_EQ(arming.session_charged, 13'000);
  // The three orders took slots at 0, 200 and 400 ms. Returning the middle one removes its own
  // slot, not the newest, and the others keep their times.
  EXPECT_EQ(arming.dispatch_times, (std::deque<Instant>{now, now + 400ms}));
  EXPECT_FALSE(arming.open_orders.contains("t2"));
  // The freed table makes room for another under the cap of three.
  EXPECT_EQ(outcome(check_order_caps(arming, bet("t4", 1'000, "order-4"), 0, now + 1s)), "ok");
}

TEST_F(LimitsTest, PendingOrdersAreReplacedByIdAndBoundedOldestFirst) {
  const OrderTicket ticket{.dispatch_at = now};
  // 257 entries against a bound of 256 push out the oldest, order-0.
  for (int index = 0; index < 257; ++index) {
    remember_pending_order(arming, bet("t1", 1'000, "order-" + std::to_string(index)), ticket, now);
  }
  EXPECT_EQ(arming.pending_orders.size(), 256);
  EXPECT_EQ(arming.pending_orders.front().order_id, "order-1");
  remember_pending_order(arming, bet("t2", 1'000, "order-5"), ticket, now + 1s);
  EXPECT_EQ(arming.pending_orders.back().table_id, "t2");
  EXPECT_EQ(std::ranges::count(arming.pending_orders, "order-5", &AwaitedOrder::order_id), 1);
  // Entries made at `now` are exactly 60 s old and go; the replaced order-5 was stamped a second
  // later, is 59 s old and stays.
  prune_pending_orders(arming, now + 60s);
  EXPECT_EQ(arming.pending_orders.size(), 1);
}

// A stake above one bet is remembered as its round's exposure, so a second table cannot fill the cap as if the first
// held one bet only; giving the charge back takes it off again, once.
TEST_F(LimitsTest, ATieStakeStaysInTheRoundExposureUntilItIsGivenBack) {
  arming.max_tables = 2;
  arming.max_round_exposure = 20'000;
  const Result<OrderTicket> with_tie = check_order_caps_with_tie(arming, bet("t1"), 10'000, now);
  ASSERT_TRUE(with_tie);
  EXPECT_EQ(with_tie->charge, 20'000);
  EXPECT_EQ(arming.round_exposure.at("t1"), (RoundExposure{"1", now, 20'000}));
  // The first table already holds 20'000 with its tie, so another 10'000 would make 30'000 against
  // a cap of 20'000.
  EXPECT_EQ(outcome(check_order_caps(arming, bet("t2", 10'000, "order-2"), 0, now + 1s)), errors::live_cap_exposure);

  OrderTicket ticket = *with_tie;
  // The tie leaves the ticket as well as the sums. Otherwise the later release would give back
  // 20'000 and subtract the tie twice.
  release_tie_charge(arming, ticket, 10'000);
  EXPECT_EQ(ticket.charge, 10'000);
  EXPECT_EQ(arming.round_exposure.at("t1").amount, 10'000);
  EXPECT_EQ(arming.session_charged, 10'000);
  EXPECT_EQ(outcome(check_order_caps(arming, bet("t2", 10'000, "order-2"), 0, now + 1s)), "ok");

  release_order_charge(arming, ticket, bet("t1"));
  EXPECT_FALSE(arming.round_exposure.contains("t1"));
  // What remains is the bet on t2, since both halves of the 20'000 charged for t1 have been
  // returned.
  EXPECT_EQ(arming.session_charged, 10'000);
  EXPECT_EQ(outcome(check_order_caps_with_tie(arming, cancel_on("t1"), 1'000, now)), errors::live_invalid_order);
  EXPECT_EQ(outcome(check_order_caps_with_tie(arming, bet("t1"), 0, now)), errors::live_invalid_order);
}

TEST_F(LimitsTest, GivingBackLeavesAnotherRoundsExposureAlone) {
  arming.round_exposure = {{"t1", {"1", now, 4'000}}};
  const Result<OrderTicket> ticket = check_order_caps(arming, bet("t1", 8'000), 4'000, now);
  ASSERT_TRUE(ticket);
  EXPECT_EQ(arming.round_exposure.at("t1").amount, 16'000);
  // The table moved on to another round meanwhile.
  arming.round_exposure["t1"] = {"2", now, 6'000};
  // The ticket entered 8'000 + 4'000 = 12'000 for round "1". The table now shows round "2", so
  // nothing may be taken from its 6'000.
  return_ticket(arming, *ticket, "t1");
  EXPECT_EQ(arming.round_exposure.at("t1"), (RoundExposure{"2", now, 6'000}));
}

TEST_F(LimitsTest, ReportsTakeTheirValuesAndCountRejections) {
  arming.reject_streak = 3;
  struct Step {
    ArmReport report;
    std::string expected;
  };
  // The steps share one arming and run in order. The rejection count goes 1, back to 0 on
  // "accepted", then 1 again; the malformed reports leave it and the stored values alone, and the
  // last rejection makes 2.
  const std::vector<Step> steps = {
      {{.real_profit = 1'200, .balance = 90'000, .ack = "rejected", .code = "E1"}, "ok"},
      {{.ack = "accepted"}, "ok"},
      {{.ack = "rejected"}, "ok"},
      {{.ack = "Accepted", .code = "x"}, std::string(errors::live_invalid_order)},
      {{.code = "a b"}, std::string(errors::live_invalid_order)},
      {{.code = std::string(33, 'c')}, std::string(errors::live_invalid_order)},
      {{.real_profit = 1'000'000'001}, std::string(errors::live_invalid_order)},
      {{.balance = -1}, std::string(errors::live_invalid_order)},
      {{.ack = "rejected"}, "ok"},
  };
  for (const Step& step : steps) EXPECT_EQ(outcome(apply_arm_report(arming, step.report, now)), step.expected);
  EXPECT_EQ(arming.realized_profit, 1'200);
  EXPECT_EQ(arming.balance, 90'000);
  EXPECT_EQ(arming.consecutive_rejects, 2);
  // The third rejection in a row reaches the streak.
  EXPECT_EQ(outcome(apply_arm_report(arming, {.ack = "rejected"}, now)), errors::live_vendor_rejects);
  EXPECT_EQ(outcome(check_arming(arming, now)), errors::live_vendor_rejects);

  Arming fresh;
  // With a streak of 10 a single rejection could not halt by count, so the halt comes from the
  // code alone.
  fresh.reject_streak = 10;
  fresh.last_activity = now;
  EXPECT_EQ(outcome(apply_arm_report(fresh, {.ack = "rejected", .code = "20601"}, now)), errors::live_vendor_rejects);
  EXPECT_TRUE(is_arm_limit_code(errors::live_vendor_rejects));
  EXPECT_FALSE(is_arm_limit_code(errors::live_cap_per_bet));
}

TEST_F(LimitsTest, AnArmingIsMatchedByItsSessionAndBindingIds) {
  EXPECT_EQ(match_arming(arming, "s", "b").error(), errors::live_binding_required);
  arming.binding = Binding{.session = "s", .execution = "b"};
  // The result points at the arming's own binding, not at a copy, so it must not be used after
  // that binding is reset or the arming is gone.
  EXPECT_EQ(match_arming(arming, "s", "b").value(), &*arming.binding);
  EXPECT_EQ(match_arming(arming, "S", "b").error(), errors::live_binding_mismatch);
  EXPECT_EQ(match_arming(arming, "s", "c").error(), errors::live_binding_mismatch);
}

}  // namespace
}  // namespace quorvane
