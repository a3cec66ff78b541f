/*
 * Takes the list of pending demo orders through filling, expiry, marking and settling on a clock
 * the tests advance by hand, then checks the events built from a placement's outcome. The list
 * tests share one fixture, and within a test the entries left by one step are the starting point
 * of the next, so the order of the calls matters. The last test needs no fixture: it hands
 * finished outcomes to publish_order_ack and compares whole event arrays.
 */
#include "evolution/input/pending_orders.h"

#include <gtest/gtest.h>

#include "evolution/input/order_ack.h"
#include "evolution/testing/fake_multiplay.h"

namespace quorvane {
namespace {

// The reference binds to the list inside the base fixture's input, which is built before this
// class's own members.
class PendingOrdersTest : public InputFixture, public testing::Test {
 protected:
  // Passes the loop's current time, so an entry ages only when a test advances the loop.
  void add(std::string table, std::optional<std::string> round, std::string side, std::int64_t accepted) {
    input.pending.add_pending_order(input.reports(), table, round, side, accepted, loop.now());
  }
  PendingOrders& pending = input.pending;
};

// One valid order comes first, then four that each break a single condition; a size of 1 shows
// that all four were turned away.
TEST_F(PendingOrdersTest, KeepsOnlyEvolutionOrdersWithARoundASideAndAStake) {
  add("evo_a", "r1", "P", 1000);
  add("evo_a", std::nullopt, "P", 1000);
  // "T" is a result a round can have, but not a side an order may name.
  add("evo_a", "r1", "T", 1000);
  add("spd_12", "r1", "B", 1000);
  add("evo_a", "r1", "B", 0);
  EXPECT_EQ(pending.entries().size(), 1u);
}

TEST_F(PendingOrdersTest, DropsTheOldestSilentlyWhenFullAndReportsOrdersWhoseResultNeverCame) {
  // Orders r0 to r256 are one more than fits, so r0 goes and r1 becomes the front. No failure is
  // recorded, unlike for an expired entry.
  for (int index = 0; index < 257; ++index) add("evo_a", "r" + std::to_string(index), "P", 1000);
  EXPECT_EQ(pending.entries().size(), 256u);
  EXPECT_EQ(pending.entries().front().round_id, "r1");
  EXPECT_TRUE(failures.empty());

  // At 89.9 s nothing has expired yet. The list is still full, so adding r9 pushes out r1 and
  // leaves r2 to r256, which are 255 entries, plus r9.
  loop.advance(89900ms);
  add("evo_b", "r9", "B", 500);
  EXPECT_TRUE(failures.empty());
  // Brings the old entries to exactly 90 s, the first age that counts as expired, while r9 is only
  // 0.1 s old.
  loop.advance(100ms);
  // The full list made room for the last order by dropping "r1" without a word.
  pending.reschedule_pending_peek("evo_a", "r2", "missing", std::nullopt, true);
  // Expiry has no timer here: this add triggers it. The 255 old entries are reported, and r9 and
  // r10 remain.
  add("evo_b", "r10", "B", 500);
  EXPECT_EQ(failures.size(), 255u);
  EXPECT_EQ(
      failures[0],
      (RecordedFailure{"evo_result",
                       "win_basis",
                       "unseen",
                       {{"table", "evo_a"}, {"accepted", 1000}, {"ageS", 90}, {"peeks", 1}, {"last", "missing"}}}));
  EXPECT_EQ(failures[1].fields.back().second, "-");
  EXPECT_EQ(pending.entries().size(), 2u);
}

TEST_F(PendingOrdersTest, MarksTheNewestUnmarkedEntryOfItsRound) {
  add("evo_a", "r1", "P", 1000);
  add("evo_a", "r1", "B", 2000);
  // The first mark goes to the later order at index 1; the second finds that one marked and falls
  // back to index 0.
  pending.mark_pending_order("evo_a", "r1", std::pair(std::string("12:00:00"), loop.now() - 5s), loop.now());
  EXPECT_FALSE(pending.entries()[0].game_clock);
  EXPECT_EQ(pending.entries()[1].game_clock, "12:00:00");
  // Both expected times fit the later of one second from now and three seconds after the clock: a
  // clock 5 s past gives now + 1 s, one 10 s ahead gives now + 13 s.
  EXPECT_EQ(pending.entries()[1].next_peek_at, loop.now() + 1s);
  pending.mark_pending_order("evo_a", "r1", std::pair(std::string("12:00:01"), loop.now() + 10s), loop.now());
  EXPECT_EQ(pending.entries()[0].next_peek_at, loop.now() + 13s);
}

TEST_F(PendingOrdersTest, SettlesResultsAndPutsThePayoutBehindThem) {
  struct Case {
    std::string result;
    std::optional<std::uint64_t> payout;
  };
  // With 1000 on B and 2000 on P, a B result pays 1000 * 1.95 = 1950, a P result 2 * 2000 = 4000,
  // and a tie returns both stakes, 3000.
  for (const Case& test : std::vector<Case>{{"B", 1950}, {"P", 4000}, {"T", 3000}}) {
    add("evo_a", "r1", "B", 1000);
    add("evo_a", "r1", "P", 2000);
    // An order on another round, which must neither add to the payout nor be removed.
    add("evo_a", "r2", "P", 7000);
    const Json result = {{"kind", "result"},
                         {"tableId", "evo_a"},
                         {"roundId", "r1"},
                         {"result", test.result},
                         {"at", "2026-01-01T00:00:00.000Z"}};
    const Json settled = settle_page_results(pending, input.reports(), Json::array({result}), loop.now());
    ASSERT_EQ(settled.size(), 2u) << test.result;
    EXPECT_EQ(settled[1], (Json{{"kind", "order_win"},
                                {"tableId", "evo_a"},
                                {"roundId", "r1"},
                                {"amount", *test.payout},
                                {"at", "2026-01-01T00:00:00.000Z"}}));
    ASSERT_EQ(pending.entries().size(), 1u);
    // Clears the r2 order so that the next case starts from an empty list.
    pending.settle("evo_a", "r2", "B");
  }
  add("evo_a", "r1", "P", 2000);
  // A losing order adds no event to the batch, yet its entry is removed.
  const Json lost = {{"kind", "result"}, {"tableId", "evo_a"}, {"roundId", "r1"}, {"result", "B"}};
  EXPECT_EQ(settle_page_results(pending, input.reports(), Json::array({lost}), loop.now()), Json::array({lost}));
  EXPECT_TRUE(pending.empty());

  add("evo_a", "r1", "P", 2000);
  // A result that is not text and a result of another kind of table both pass through unchanged.
  // The round id matches in both, so it is not what keeps the order pending.
  const Json unnamed = {{"kind", "result"}, {"tableId", "evo_a"}, {"roundId", "r1"}, {"result", 3}};
  const Json other = {{"kind", "result"}, {"tableId", "spd_1"}, {"roundId", "r1"}, {"result", "P"}};
  EXPECT_EQ(settle_page_results(pending, input.reports(), Json::array({unnamed, other}), loop.now()).size(), 2u);
  EXPECT_EQ(pending.entries().size(), 1u);
}

TEST(OrderAckTest, TellsWhatThePlacementDid) {
  const std::optional<std::string> round = "r1";
  const AckedOrder order{.order_id = "o1", .table_id = "evo_a", .round_id = round, .side = "P", .amount = 20000};
  struct Case {
    PlacementOutcome outcome;
    Json events;
  };
  const Json sent = build_order_event("2026-01-01T00:00:00.000Z", order, "sent");
  // Holds the fields shared by the acks; each case adds its own. Whole objects are compared, so a
  // surplus key fails as well as a missing one.
  const auto ack = [](Json extra) {
    Json event = {{"kind", "order_ack"},
                  {"tableId", "evo_a"},
                  {"roundId", "r1"},
                  {"side", "P"},
                  {"at", "2026-01-01T00:00:00.000Z"}};
    event.update(extra);
    return event;
  };
  Json failed = build_order_event("2026-01-01T00:00:00.000Z", order, "send_failed");
  failed["code"] = "evo_input_unavailable";
  failed["stage"] = "chip";
  // A pressed order gives a sent event and then an ack: any accepted stake is "acked", with a
  // mismatch only when it falls short, and none is "rejected". An order never pressed gives the
  // one failed event.
  const std::vector<Case> cases = {
      {{.accepted = 20000, .pressed = true, .stake_read = true},
       Json::array({sent, ack({{"status", "acked"}, {"amount", 20000}, {"expected", 20000}})})},
      {{.accepted = 10000, .code = "evo_partial", .pressed = true, .stake_read = true},
       Json::array({sent, ack({{"status", "acked"},
                               {"amount", 10000},
                               {"expected", 20000},
                               {"mismatch", true},
                               {"code", "evo_partial"},
                               {"text", "칩이 일부만 놓였습니다"}})})},
      {{.code = "evo_not_accepted", .pressed = true, .stake_read = true},
       Json::array({sent, ack({{"status", "rejected"},
                               {"code", "evo_not_accepted"},
                               {"text", "업체 화면에 칩이 놓이지 않았습니다"}})})},
      {{.accepted = 20000, .code = "evo_whatever", .pressed = true, .stake_read = true},
       Json::array({sent, ack({{"status", "acked"},
                               {"amount", 20000},
                               {"expected", 20000},
                               {"code", "evo_whatever"},
                               {"text", "업체 화면의 칩·베팅 자리를 찾지 못했습니다"}})})},
      {{.stage = "chip", .code = "evo_input_unavailable"}, Json::array({failed})},
  };
  for (const Case& test : cases) EXPECT_EQ(publish_order_ack(order, test.outcome, 1767225600000), test.events);
  // The expected events come from build_order_event too, so the time and the cancel flag are
  // checked here against literals.
  EXPECT_EQ(sent["at"], "2026-01-01T00:00:00.000Z");
  EXPECT_EQ(sent["cancel"], false);
}

}  // namespace
}  // namespace quorvane
