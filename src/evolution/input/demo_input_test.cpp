#include "evolution/input/demo_input.h"

#include <gtest/gtest.h>

#include "evolution/testing/fake_multiplay.h"

namespace quorvane {
namespace {

TEST(LockWaitTest, LeavesTheLastSecondAndAHalfAndWaitsAtMostFourSeconds) {
  const std::vector<std::pair<Duration, Duration>> cases = {{10s, 4s},    {6s, 4s},     {3s, 1500ms}, {2s, 500ms},
                                                            {1500ms, 0s}, {1200ms, 0s}, {-1s, 0s}};
  for (const auto& [left, wait] : cases) EXPECT_EQ(lock_wait_for(left), wait) << whole_ms(left);
}

class DemoLockTest : public InputFixture, public testing::Test {};

TEST_F(DemoLockTest, TakesAFreeLockEvenWithNoTimeToWait) {
  const auto locked = loop.start(lock_demo_input(input, loop.now() + 1s, page.table_id, 10000));
  ASSERT_TRUE(*locked && **locked);
  EXPECT_EQ((**locked)->waited_ms, 0u);
  EXPECT_TRUE(lines.empty());
}

TEST_F(DemoLockTest, AnOrderWaitsInTurnAndGivesUpBusyWithARefusalLine) {
  std::optional<Semaphore::Permit> held = input.lock.try_acquire();
  const Instant start = loop.now();
  const auto waiting = loop.start(lock_demo_input(input, start + 3s, page.table_id, 20000));
  EXPECT_EQ(input.waiting_orders, 1u);
  // A try by anyone else does not overtake the waiting order.
  loop.advance(1s);
  held.reset();
  EXPECT_FALSE(input.lock.try_acquire());
  loop.run_until_idle();
  ASSERT_TRUE(*waiting && **waiting);
  EXPECT_EQ((**waiting)->waited_ms, 1000u);
  EXPECT_EQ(input.waiting_orders, 0u);

  const auto busy = loop.start(lock_demo_input(input, loop.now() + 3s, page.table_id, 20000));
  loop.advance(1500ms);
  ASSERT_TRUE(*busy);
  EXPECT_EQ(**busy, fail(std::string(evo_code::busy)));
  const RecordedLine* refused = last_line("evolution_order", "event", "refused");
  ASSERT_NE(refused, nullptr);
  EXPECT_EQ(field(*refused, "why"), "busy");
  EXPECT_EQ(field(*refused, "lockMs"), "1500");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0]["context"]["amount"], 20000);
}

TEST_F(DemoLockTest, MaintenanceStartsOffAndStoppingRaisesTheGenerationAndResetsTheMenu) {
  EXPECT_TRUE(input.maintenance_off());
  EXPECT_FALSE(input.armed());
  EXPECT_TRUE(input.demo_mode_enabled());
  window->options.menu = Menu{.items = {{.id = std::string(demo_menu_item::maintenance), .checked = true},
                                        {.id = std::string(demo_menu_item::auto_bet), .checked = false}}};
  input.replace_menu_items(window);
  input.set_armed(true);
  input.stop_demo_input();
  input.stop_demo_input();
  EXPECT_FALSE(input.armed());
  EXPECT_EQ(input.generation(), 2u);
  EXPECT_EQ(window->menu_item(demo_menu_item::maintenance).checked, false);
  EXPECT_EQ(window->menu_item(demo_menu_item::auto_bet).checked, true);
}

}  // namespace
}  // namespace quorvane
