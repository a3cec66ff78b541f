#include "reports/restart_window.h"

#include <gtest/gtest.h>

#include "platform/testing/fake_files.h"

namespace quorvane {
namespace {

struct WindowCase {
  std::vector<std::int64_t> before;
  std::size_t limit;
  std::vector<std::int64_t> after;
  bool allowed;
};

class RestartWindow : public testing::TestWithParam<WindowCase> {};

TEST_P(RestartWindow, AllowsWhileFewerThanTheLimitHappenedInHalfAnHour) {
  constexpr std::int64_t now = 10'000;
  std::vector<std::int64_t> before;
  for (const std::int64_t ago : GetParam().before) before.push_back(now - ago);
  std::vector<std::int64_t> after;
  for (const std::int64_t ago : GetParam().after) after.push_back(now - ago);
  const RestartDecision decision = restart_window_allows(before, now, GetParam().limit);
  EXPECT_EQ(decision.times, after);
  EXPECT_EQ(decision.allowed, GetParam().allowed);
}

INSTANTIATE_TEST_SUITE_P(Cases, RestartWindow,
                         testing::Values(WindowCase{{}, 3, {0}, true},
                                         WindowCase{{1799, 600, 10}, 3, {1799, 600, 10}, false},
                                         WindowCase{{1800, 600, 10}, 3, {600, 10, 0}, true},
                                         WindowCase{{-5, 10}, 3, {10, 0}, true},
                                         WindowCase{{50, 40, 30, 20}, 3, {50, 40, 30, 20}, false}));

TEST(RestartTimes, ReadOnlyAnArrayOfIntegers) {
  FakeFiles files;
  files.put("/d/times.json", "[1,2,3]");
  EXPECT_EQ(read_restart_times(files, "/d/times.json"), (std::vector<std::int64_t>{1, 2, 3}));
  for (const char* broken : {"[1,\"2\"]", "{}", "[1.5]", "not json"}) {
    files.put("/d/times.json", broken);
    EXPECT_TRUE(read_restart_times(files, "/d/times.json").empty()) << broken;
  }
  write_restart_times(files, "/d/times.json", {4, 5});
  EXPECT_EQ(files.content("/d/times.json"), "[4,5]");
}

}  // namespace
}  // namespace quorvane
