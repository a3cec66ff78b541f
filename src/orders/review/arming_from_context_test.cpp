/*
 * Tests how the server's context and the operator's limits become an arming. Each test goes
 * through the fixture's arm, which edits the sample context JSON, parses it and calls
 * arm_from_context at a fixed time. The limits go in by reference and come back merged, so tests
 * look at both the limits and the returned arming. Together the tests cover the fields carried
 * over, the merging of caps, the refusals with their codes, and the edge of the accounting day's
 * end.
 */
#include "orders/review/arming_from_context.h"

#include <gtest/gtest.h>

#include <functional>

#include "base/ids.h"
#include "base/testing/fake_event_loop.h"
#include "orders/testing/server_records.h"

namespace quorvane {
namespace {

// A context that can't be read is recorded as a test failure with its error, and the test then
// goes on with an empty Context instead of stopping here.
Context read_context(const Json& value) {
  auto read = context_from_value(value);
  EXPECT_TRUE(read) << read.error();
  return read.value_or(Context{});
}

class ArmingFromContext : public testing::Test {
 protected:
  // The change runs on the JSON before parsing, so a case can also hold values that the parser or
  // arm_from_context must refuse. The limits are not const because arm_from_context writes the
  // merged figures back into them. The epoch is 41 in all cases.
  Result<Arming> arm(ArmingLimits& limits, const std::function<void(Json&)>& change = [](Json&) {}) {
    Json value = server_records::context();
    change(value);
    return arm_from_context(read_context(value), samples::origin, "bridge-9", 41, limits, now);
  }

  // Taken once per test, so the expected times can be compared exactly.
  Instant now = FakeEventLoop().now();
};

TEST_F(ArmingFromContext, StartsFromTheServersFiguresUnderANewBinding) {
  // The balance of 0 and the negative profit are both given on purpose: the first must end up as
  // unknown, the second must pass through unchanged.
  ArmingLimits limits{.balance = 0, .real_profit = -2'000, .uid = "player.one@site"};
  const auto arming = arm(limits, [](Json& c) {
    // The table count is changed along with the list of charged tables, so that the two agree.
    c["chargedSessionAmount"] = 30'000;
    c["chargedDayAmount"] = 50'000;
    c["consecutiveRejections"] = 2;
    c["chargedTableIds"] = {"spd_1", "spd_2"};
    c["tableCount"] = 2;
    c["caps"]["perDay"] = 900'000;
  });
  ASSERT_TRUE(arming) << arming.error();
  ASSERT_TRUE(arming->binding);
  const Binding& binding = *arming->binding;
  EXPECT_EQ(binding.origin, samples::origin);
  EXPECT_EQ(binding.account, samples::account);
  EXPECT_EQ(binding.device, samples::device);
  EXPECT_EQ(binding.session, samples::session);
  EXPECT_EQ(binding.bridge, "bridge-9");
  // The execution id is new for each arming, so the test can check its form but not its value.
  EXPECT_TRUE(is_canonical_uuid(binding.execution));
  EXPECT_EQ(binding.epoch, 41U);
  EXPECT_EQ(arming->balance, std::nullopt) << "a balance of 0 stays unknown";
  EXPECT_EQ(arming->realized_profit, -2'000);
  EXPECT_EQ(arming->uid, "player.one@site");
  EXPECT_EQ(arming->session_charged, 30'000);
  EXPECT_EQ(arming->day_charged, 50'000);
  EXPECT_EQ(arming->per_day, 900'000);
  EXPECT_EQ(arming->consecutive_rejects, 2U);
  // Each charged table starts with one open order.
  EXPECT_EQ(arming->open_orders, (std::unordered_map<std::string, std::uint64_t>{{"spd_1", 1}, {"spd_2", 1}}));
  EXPECT_EQ(arming->armed_at, now);
  EXPECT_EQ(arming->last_activity, now);
  // Observed at 03:00 UTC, the day ends at 15:00 UTC: twelve hours less the margin.
  EXPECT_EQ(arming->day_end, now + 12h - 12s);
  EXPECT_EQ(arming->generation, 0U) << "set by whoever installs it";
}

// Zero means no limit for the session cap and the loss limit: 0 against 50'000 gives 50'000. When
// both sides set one, the lower holds, as 20'000 against 8'000 gives 8'000. The balance floor goes
// the other way, and the higher one holds.
TEST_F(ArmingFromContext, MergesTheOperatorsLimitsWithTheServersCaps) {
  struct Case {
    std::string name;
    ArmingLimits given;
    Json caps;
    ArmingLimits expected;
  };
  const Json caps = {{"perBet", 5'000}, {"perSession", 0}, {"perDay", 0},
                     {"maxTables", 10}, {"lossLimit", 0},  {"balanceFloor", 0}};
  // Works on a copy of the base caps, so a change made for one case doesn't reach the next.
  const auto with = [&](Json changes) {
    Json merged = caps;
    merged.update(changes);
    return merged;
  };
  // What empty limits turn into. The round exposure of 3'000 equals one bet of 1'000 on each of 3
  // tables.
  const ArmingLimits defaults{.per_bet = 1'000,
                              .per_session = 0,
                              .max_tables = 3,
                              .loss_limit = 0,
                              .balance_floor = 0,
                              .max_round_exposure = 3'000,
                              .reject_streak = 3};
  const auto from_defaults = [&](const std::function<void(ArmingLimits&)>& change) {
    ArmingLimits expected = defaults;
    change(expected);
    return expected;
  };
  // The round exposure is raised to at least one bet per table: 2'000 on 3 tables needs 6'000, so
  // 5'000 becomes 6'000 while 9'000 stays.
  const std::vector<Case> cases = {
      {"defaults", {}, caps, defaults},
      {"server session cap", {.per_session = 0}, with({{"perSession", 50'000}}), from_defaults([](ArmingLimits& l) {
         l.per_session = 50'000;
       })},
      {"operator session cap", {.per_session = 20'000}, caps, from_defaults([](ArmingLimits& l) {
         l.per_session = 20'000;
       })},
      {"lower server session cap",
       {.per_session = 20'000},
       with({{"perSession", 8'000}}),
       from_defaults([](ArmingLimits& l) { l.per_session = 8'000; })},
      {"loss limit", {.loss_limit = 70'000}, with({{"lossLimit", 40'000}}), from_defaults([](ArmingLimits& l) {
         l.loss_limit = 40'000;
       })},
      {"higher floor wins",
       {.balance_floor = 10'000},
       with({{"balanceFloor", 20'000}}),
       from_defaults([](ArmingLimits& l) { l.balance_floor = 20'000; })},
      {"exposure below one bet a table",
       {.per_bet = 2'000, .max_round_exposure = 5'000},
       caps,
       from_defaults([](ArmingLimits& l) { l.per_bet = 2'000, l.max_round_exposure = 6'000; })},
      {"exposure above", {.per_bet = 2'000, .max_round_exposure = 9'000}, caps, from_defaults([](ArmingLimits& l) {
         l.per_bet = 2'000, l.max_round_exposure = 9'000;
       })},
  };
  for (const Case& c : cases) {
    // A copy, because the call below overwrites it with the merged limits.
    ArmingLimits limits = c.given;
    const auto arming = arm(limits, [&](Json& context) { context["caps"] = c.caps; });
    ASSERT_TRUE(arming) << c.name << ": " << arming.error();
    const ArmingLimits& expected = c.expected;
    // Comparing the written JSON checks the limits as a whole, and a mismatch prints both texts.
    EXPECT_EQ(write_json(limits), write_json(expected)) << c.name;
    // The arming has its own copies of these three figures, which must agree with the merged
    // limits.
    EXPECT_EQ(arming->per_bet, *expected.per_bet) << c.name;
    EXPECT_EQ(arming->per_session, *expected.per_session) << c.name;
    EXPECT_EQ(arming->max_round_exposure, *expected.max_round_exposure) << c.name;
  }
}

TEST_F(ArmingFromContext, RefusesLimitsOutOfRangeAndWhatTheServerForbids) {
  struct Case {
    std::string name;
    ArmingLimits given;
    std::function<void(Json&)> change;
    std::string code;
  };
  const auto none = [](Json&) {};
  // Values sit just past their bounds where there is one, such as 999 for a least bet of 1'000 or
  // a streak of 11. For 61 tables the server's cap is lifted to 100, so that this cap is not what
  // stands in the way. The day ends at 15:00:00: observed at 14:59:48, the 12 s margin leaves
  // nothing and the context is expired, while observed at 15:00:01 it is invalid.
  const std::vector<Case> cases = {
      {"session cap below a bet", {.per_session = 500}, none, "live_invalid_order"},
      {"bet below the least", {.per_bet = 999}, none, "live_invalid_order"},
      {"no reject streak", {.reject_streak = 0}, none, "live_invalid_order"},
      {"reject streak of 11", {.reject_streak = 11}, none, "live_invalid_order"},
      {"61 tables", {.max_tables = 61}, [](Json& c) { c["caps"]["maxTables"] = 100; }, "live_invalid_order"},
      {"uid of 65", {.uid = std::string(65, 'u')}, none, "live_invalid_order"},
      {"uid with a space", {.uid = "a b"}, none, "live_invalid_order"},
      {"negative balance", {.balance = -1}, none, "live_invalid_order"},
      {"profit beyond a billion", {.real_profit = -1'000'000'001}, none, "live_invalid_order"},
      {"four charged tables for three",
       {},
       [](Json& c) {
         // One more than the default of 3 tables. The count below is raised too, so the refusal
         // comes from the table cap and not from a list and a count that differ.
         c["chargedTableIds"] = {"spd_1", "spd_2", "spd_3", "spd_4"};
         c["tableCount"] = 4;
       },
       "live_cap_tables"},
      {"day end 12 s after",
       {},
       [](Json& c) { c["observedAt"] = "2024-05-01T14:59:48Z"; },
       "live_execution_context_expired"},
      {"day end before",
       {},
       [](Json& c) { c["observedAt"] = "2024-05-01T15:00:01Z"; },
       "live_execution_context_invalid"},
      {"no day end", {}, [](Json& c) { c["accountingDayEndsAt"] = nullptr; }, "live_execution_context_invalid"},
  };
  for (const Case& c : cases) {
    // A copy again, since the cases are const and arm takes a reference it may write to.
    ArmingLimits limits = c.given;
    EXPECT_EQ(arm(limits, c.change), fail(c.code)) << c.name;
  }
}

TEST_F(ArmingFromContext, ArmsWithADayEndJustAheadPastTheMargin) {
  ArmingLimits limits;
  // With 12.001 s to go until 15:00:00 and a margin of 12 s, 1 ms is left, the counterpart of the
  // refused case at 14:59:48.
  const auto arming = arm(limits, [](Json& c) { c["observedAt"] = "2024-05-01T14:59:47.999Z"; });
  ASSERT_TRUE(arming) << arming.error();
  EXPECT_EQ(arming->day_end, now + 1ms);
}

}  // namespace
}  // namespace quorvane
