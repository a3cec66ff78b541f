#include "live/live_manager.h"

#include <gtest/gtest.h>

#include <limits>

#include "live/testing/live_fixture.h"

namespace quorvane {
namespace {

class LiveManagerTest : public LiveFixture, public testing::Test {
 protected:
  LiveManagerTest() { live.bind_channel(channel); }

  LiveState& state = live.state();
};

TEST_F(LiveManagerTest, WindowStatesMoveTheEpochAndDropTheArming) {
  state.arming = Arming{};
  live.mark_opening();
  EXPECT_FALSE(state.arming);
  EXPECT_EQ(state.generation, 1);
  EXPECT_EQ(live.vendor_window_epoch(), std::nullopt);

  live.mark_open();
  const std::optional<std::uint64_t> opened = live.vendor_window_epoch();
  ASSERT_TRUE(opened);
  EXPECT_EQ(outcome(live.check_generation(1)), "ok");

  state.arming = Arming{};
  live.mark_navigated();
  EXPECT_FALSE(state.arming);
  EXPECT_NE(live.vendor_window_epoch(), opened);
  EXPECT_EQ(outcome(live.check_generation(1)), live_error::execution_changed);

  live.mark_closed("window_closed");
  EXPECT_EQ(live.vendor_window_epoch(), std::nullopt);
  EXPECT_EQ(outcome(live.check_generation(state.generation)), live_error::vendor_closed);
  EXPECT_EQ(lines, (std::vector<RecordedLine>{{"vendor_close", {{"reason", "window_closed"}}}}));
  EXPECT_EQ(failures, (std::vector<RecordedFailure>{{"vendor_close", "window", "window_closed", {}}}));

  const std::vector<Json> expected = {
      {{"type", "state"}, {"state", "opening"}},
      {{"type", "state"}, {"state", "open"}},
      {{"type", "state"}, {"state", "navigated"}},
      {{"type", "state"}, {"state", "closed"}, {"reason", "window_closed"}},
  };
  EXPECT_EQ(channel->messages, expected);
}

TEST_F(LiveManagerTest, ClosingAClosedWindowOnlyMovesTheEpoch) {
  state.arming = Arming{};
  const std::uint64_t epoch = state.window_epoch;
  live.mark_closed("unresponsive");
  EXPECT_EQ(state.window_epoch, epoch + 1);
  EXPECT_TRUE(state.arming);
  EXPECT_TRUE(channel->messages.empty());
  EXPECT_TRUE(lines.empty());
  EXPECT_TRUE(failures.empty());
}

TEST_F(LiveManagerTest, ShutDownTellsTheInterfaceOnce) {
  live.mark_opening();
  live.mark_open();
  state.arming = Arming{};
  channel->messages.clear();
  const std::uint64_t generation = state.generation;

  live.shut_down();
  live.shut_down();
  EXPECT_EQ(channel->messages,
            (std::vector<Json>{{{"type", "state"}, {"state", "closed"}, {"reason", "parent_shutdown"}}}));
  EXPECT_FALSE(state.arming);
  EXPECT_FALSE(state.vendor_open);
  EXPECT_EQ(state.generation, generation + 2);
}

TEST_F(LiveManagerTest, AGenerationAtItsLargestHoldsOrdersInstead) {
  state.generation = std::numeric_limits<std::uint64_t>::max();
  live.drop_arming();
  EXPECT_EQ(state.generation, std::numeric_limits<std::uint64_t>::max());
  EXPECT_TRUE(state.feed_protection_held);
}

TEST_F(LiveManagerTest, HoldingForFeedProtectionDropsTheArming) {
  state.arming = Arming{};
  const std::uint64_t generation = state.generation;
  live.hold_for_feed_protection();
  EXPECT_TRUE(state.feed_protection_held);
  EXPECT_FALSE(state.arming);
  EXPECT_EQ(state.generation, generation + 1);
}

TEST_F(LiveManagerTest, ASendThatALivingPageRefusesIsRecordedAsTheSinkFailure) {
  channel->refusing = true;
  live.emit_state("open");
  live.emit({{"type", "events"}, {"events", Json::array()}});
  live.emit({{"events", Json::array()}});
  EXPECT_EQ(failures, (std::vector<RecordedFailure>{{"live_sink", "state", "send_failed", {}},
                                                    {"live_sink", "events", "send_failed", {}},
                                                    {"live_sink", "unknown", "send_failed", {}}}));
}

TEST_F(LiveManagerTest, APageThatHasGoneIsNotWrittenToAndNoFailureIsRecorded) {
  live.mark_opening();
  live.mark_open();
  channel->messages.clear();
  // The main window's page reloads: its channel stays bound until the new page opens the vendor window again.
  channel->connected = false;
  live.emit({{"type", "events"}, {"events", Json::array({{{"kind", "shuffle"}}})}});
  live.emit({{"type", "arm"}, {"phase", "review"}, {"data", Json::object()}});
  live.mark_navigated();
  EXPECT_TRUE(failures.empty()) << "an ordinary reload is no failure";

  const auto next = std::make_shared<FakeChannel>();
  live.bind_channel(next);
  live.emit_state("open");
  live.shut_down();
  EXPECT_TRUE(channel->messages.empty());
  EXPECT_EQ(next->messages,
            (std::vector<Json>{{{"type", "state"}, {"state", "open"}},
                               {{"type", "state"}, {"state", "closed"}, {"reason", "parent_shutdown"}}}));
  EXPECT_TRUE(failures.empty());
}

TEST_F(LiveManagerTest, KeepsOnlyPlausibleGeometry) {
  const auto at = [](int x, int y, int width, int height) {
    return Geometry{.position = {x, y}, .outer_size = {width, height}, .inner_size = {width, height}};
  };
  live.remember_geometry(at(-30000, 30000, 960, 640));
  EXPECT_EQ(state.geometry, (SavedGeometry{{-30000, 30000}, {960, 640}}));
  for (const Geometry& implausible : {at(30001, 0, 1280, 800), at(0, -30001, 1280, 800), at(0, 0, 959, 800),
                                      at(0, 0, 1280, 639), at(0, 0, 20001, 800), at(0, 0, 1280, 20001)}) {
    live.remember_geometry(implausible);
  }
  EXPECT_EQ(state.geometry, (SavedGeometry{{-30000, 30000}, {960, 640}}));
}

}  // namespace
}  // namespace quorvane
