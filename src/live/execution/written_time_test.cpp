#include "live/execution/written_time.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

TEST(WrittenTime, ReadsTheInstantAndKeepsItsOffset) {
  struct Case {
    std::string_view text;
    std::int64_t unix_seconds;
    std::int32_t nanoseconds;
    std::string_view date;
  };
  const Case cases[] = {
      {"2024-05-01T15:00:00Z", 1'714'575'600, 0, "20240501"},
      {"2024-05-02T00:00:00+09:00", 1'714'575'600, 0, "20240502"},
      {"2024-05-01t23:59:59.999999999999-05:00", 1'714'625'999, 999'999'999, "20240501"},
      {"2024-02-29T00:00:00.5z", 1'709'164'800, 500'000'000, "20240229"},
      {"1969-12-31T23:59:59Z", -1, 0, "19691231"},
      {"2016-12-31T23:59:60Z", 1'483'228'800, 0, "20170101"},
  };
  for (const Case& expected : cases) {
    SCOPED_TRACE(expected.text);
    const auto time = WrittenTime::parse(expected.text);
    ASSERT_TRUE(time);
    EXPECT_EQ(time->unix_seconds, expected.unix_seconds);
    EXPECT_EQ(time->nanoseconds, expected.nanoseconds);
    EXPECT_EQ(time->compact_date(), expected.date);
  }
}

TEST(WrittenTime, RefusesAnythingButAWholeDateTime) {
  for (const std::string_view text :
       {"", "2024-05-01", "2024-05-01T15:00:00", "2024-05-01T15:00Z", "2024-05-01 15:00:00Z", "2023-02-29T00:00:00Z",
        "2024-13-01T00:00:00Z", "2024-05-01T24:00:00Z", "2024-05-01T15:00:00.Z", "2024-05-01T15:00:00+0900",
        "2024-05-01T15:00:00+24:00", "2024-05-01T15:00:00Z ", "+2024-05-01T15:00:00Z", "２０24-05-01T15:00:00Z"}) {
    EXPECT_FALSE(WrittenTime::parse(text)) << text;
  }
}

TEST(WrittenTime, MeasuresExactSpansEitherWay) {
  const auto earlier = *WrittenTime::parse("2024-05-01T12:00:00.250Z");
  const auto later = *WrittenTime::parse("2024-05-01T21:00:30+09:00");
  EXPECT_EQ(time_between(earlier, later), (TimeSpan{.seconds = 29, .nanoseconds = 750'000'000}));
  EXPECT_EQ(time_between(later, earlier), (TimeSpan{.seconds = -30, .nanoseconds = 250'000'000}));
  EXPECT_LT(time_between(earlier, later), TimeSpan{.seconds = 30});
}

}  // namespace
}  // namespace quorvane
