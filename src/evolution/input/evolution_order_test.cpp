#include "evolution/input/evolution_order.h"

#include <gtest/gtest.h>

#include "evolution/testing/fake_multiplay.h"

namespace quorvane {
namespace {

class EvolutionOrderTest : public InputFixture, public testing::Test {
 protected:
  EvolutionOrderTest() { live.bind_channel(channel); }

  Result<> dispatch(EvolutionOrder order) {
    return loop.run(dispatch_evolution_order(input, live, window, std::move(order),
                                             {.release_charge = [this] { ++released; },
                                              .before_press = [this]() -> Result<> {
                                                ++checked;
                                                return check;
                                              },
                                              .still_armed = [this] { return armed; },
                                              .after_dispatch = [this] { ++dispatched; }}));
  }
  EvolutionOrder order(std::int64_t amount = 20000) {
    return {.order_id = "o-1",
            .table_id = page.table_id,
            .round_id = "r-5",
            .side = "B",
            .amount = amount,
            .deadline = loop.now() + 20s};
  }
  std::vector<Json> events() const {
    std::vector<Json> found;
    for (const Json& message : channel->messages) {
      for (const Json& event : message["events"]) found.push_back(event);
    }
    return found;
  }

  int released = 0;
  int checked = 0;
  int dispatched = 0;
  bool armed = true;
  Result<> check;
};

TEST_F(EvolutionOrderTest, AStopAfterTheRecordPressesNothingAndAnswersNotArmed) {
  armed = false;
  const Result<> result = dispatch(order());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "live_not_armed");
  EXPECT_EQ(page.banker, 0);
  EXPECT_TRUE(events().empty());
  EXPECT_TRUE(input.pending.entries().empty());
  EXPECT_EQ((std::tuple{released, checked, dispatched}), (std::tuple{0, 1, 0}));
  EXPECT_EQ(input.lock.available(), 1u);
}

TEST_F(EvolutionOrderTest, PressesTheOrderAndAcknowledgesItOnTheLiveChannel) {
  EXPECT_TRUE(dispatch(order()));
  EXPECT_EQ(page.banker, 20000);
  const std::vector<Json> told = events();
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[0]["kind"], "order");
  EXPECT_EQ(told[0]["status"], "sent");
  EXPECT_EQ(told[1]["kind"], "order_ack");
  EXPECT_EQ(told[1]["status"], "acked");
  EXPECT_EQ(told[1]["amount"], 20000);
  EXPECT_EQ((std::tuple{released, checked, dispatched}), (std::tuple{0, 1, 1}));
  ASSERT_EQ(input.pending.entries().size(), 1u);
  EXPECT_EQ(input.pending.entries()[0].game_clock, "12:30:05");
  EXPECT_EQ(input.lock.available(), 1u);

  // The round's result, as the page publishes it, settles it with the banker's payout right behind it.
  const Json result = {{"kind", "result"}, {"tableId", page.table_id}, {"roundId", "r-5"}, {"result", "B"}};
  ASSERT_EQ(outcome(live.publish(Json::array({result}))), "ok");
  ASSERT_EQ(events().size(), 4u);
  EXPECT_EQ(events()[2], result);
  EXPECT_EQ(events()[3]["kind"], "order_win");
  EXPECT_EQ(events()[3]["amount"], 39000);
  EXPECT_TRUE(input.pending.empty());
}

// A stake pressed but never read may lie on the spot: its round stays in view, and its result is reported to be
// checked, but nothing is paid on a stake that nobody saw.
TEST_F(EvolutionOrderTest, AStakeNeverReadKeepsItsRoundInViewAndItsResultIsReportedToCheck) {
  window->mouse = [this](MouseEvent event, Point) -> std::optional<bool> {
    if (event == MouseEvent::pressed) page.stake_unreadable = true;
    return true;
  };
  EXPECT_TRUE(dispatch(order()));
  ASSERT_EQ(events().size(), 2u);
  EXPECT_EQ(events()[1]["status"], "ack_timeout");
  ASSERT_EQ(input.pending.entries().size(), 1u);
  const PendingOrder& watched = input.pending.entries()[0];
  EXPECT_EQ(watched.unread_order_id, "o-1");
  EXPECT_EQ(watched.accepted, 0);
  EXPECT_EQ(watched.game_clock, "12:30:05") << "a marked entry is one the round peek brings back into view";
  failures.clear();

  const Json result = {{"kind", "result"}, {"tableId", page.table_id}, {"roundId", "r-5"}, {"result", "B"}};
  ASSERT_EQ(outcome(live.publish(Json::array({result}))), "ok");
  EXPECT_EQ(events().back(), result) << "no payout is told for a stake nobody saw";
  EXPECT_TRUE(input.pending.empty());
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].flow, "evo_result");
  EXPECT_EQ(failures[0].reason, "stake_unread");
  EXPECT_EQ(
      failures[0].fields,
      (FailureFields{{"table", page.table_id}, {"round", "r-5"}, {"order", "o-1"}, {"side", "B"}, {"result", "B"}}));
}

TEST_F(EvolutionOrderTest, APageBatchDropsOrdersWhoseResultNeverCame) {
  EXPECT_TRUE(dispatch(order()));
  ASSERT_EQ(input.pending.entries().size(), 1u);
  loop.advance(90s);
  // A malformed batch does nothing at all, expiry included.
  EXPECT_EQ(outcome(live.publish(Json{{"kind", "result"}})), live_error::invalid_batch);
  EXPECT_EQ(input.pending.entries().size(), 1u);

  const Json late = {{"kind", "result"}, {"tableId", page.table_id}, {"roundId", "r-5"}, {"result", "B"}};
  ASSERT_EQ(outcome(live.publish(Json::array({late}))), "ok");
  EXPECT_TRUE(input.pending.empty());
  EXPECT_EQ(events().back(), late) << "an expired order is paid nothing";
  ASSERT_FALSE(failures.empty());
  EXPECT_EQ(failures.back().reason, "unseen");
  EXPECT_EQ(failures.back().fields[0], (std::pair<std::string, Json>{"table", page.table_id}));
}

TEST_F(EvolutionOrderTest, ARefusalBeforeThePressGivesTheChargeBack) {
  page.wallet = 100;
  EXPECT_EQ(dispatch(order()), fail(std::string(evo_code::insufficient_points)));
  EvolutionOrder cancel = order();
  cancel.cancel = true;
  EXPECT_EQ(dispatch(cancel), fail(std::string(evo_code::cancel_unsupported)));
  EXPECT_EQ((std::tuple{released, checked, dispatched}), (std::tuple{2, 0, 0}));
  EXPECT_TRUE(channel->messages.empty());
  EXPECT_TRUE(page.clicks.empty());
}

TEST_F(EvolutionOrderTest, AFailedLastCheckPressesNothingAndPutsAMountedListBack) {
  page.found = false;
  page.mount_reply = {{"action", "evo_mount"}, {"moved", true}, {"reason", "scrolling"}};
  page.found_after_mount = 0;
  check = fail("bridge_session_closed");
  EXPECT_EQ(dispatch(order()), fail(std::string("bridge_session_closed")));
  EXPECT_EQ(released, 0);
  EXPECT_TRUE(page.clicks.empty());
  EXPECT_EQ(page.requests.back()["action"], "evo_restore");
  EXPECT_TRUE(channel->messages.empty());
}

TEST_F(EvolutionOrderTest, AnOrderThatPlacedNothingStillSucceedsAndSaysSo) {
  page.takes = 0;
  EXPECT_TRUE(dispatch(order()));
  const std::vector<Json> told = events();
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[1]["status"], "rejected");
  EXPECT_TRUE(input.pending.empty());
  EXPECT_EQ(dispatched, 1);
}

}  // namespace
}  // namespace quorvane
