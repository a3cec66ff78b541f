#include "base/start_trace.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

// The trace is the process's own, so one test walks it through its whole life.
TEST(StartTrace, KeepsEachStepsFirstMarkInOrderWithinItsBoundUntilTakenOnce) {
  mark_start_step("browser_started");
  mark_start_step("window_asked");
  mark_start_step("browser_started");
  for (std::size_t step = 0; step < max_start_steps; ++step) mark_start_step("step " + std::to_string(step));

  const std::vector<StartStep> trace = take_start_trace();
  ASSERT_EQ(trace.size(), max_start_steps);
  EXPECT_EQ(trace[0].name, "browser_started");
  EXPECT_EQ(trace[1].name, "window_asked");
  EXPECT_EQ(trace[2].name, "step 0");
  EXPECT_EQ(trace.back().name, "step " + std::to_string(max_start_steps - 3));
  for (std::size_t step = 1; step < trace.size(); ++step) EXPECT_LE(trace[step - 1].ms, trace[step].ms);

  // A later window or a reload leaves it alone.
  mark_start_step("entry_page_loaded");
  EXPECT_TRUE(take_start_trace().empty());
}

}  // namespace
}  // namespace quorvane
