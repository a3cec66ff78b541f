#include <gtest/gtest.h>

#include "evolution/input/order_refusal.h"
#include "evolution/input/report_throttle.h"
#include "evolution/testing/fake_multiplay.h"

namespace quorvane {
namespace {

TEST(ReportThrottleTest, AllowsAKeyOnceInTenMinutesAndCountsWhatItHeldBack) {
  ReportThrottle throttle;
  const Instant start{1h};
  EXPECT_EQ(throttle.allow("a", start), (ReportThrottle::Answer{true, 0}));
  EXPECT_FALSE(throttle.allow("a", start + 599s).allowed);
  EXPECT_TRUE(throttle.allow("b", start + 599s).allowed);
  EXPECT_EQ(throttle.allow("a", start + 600s), (ReportThrottle::Answer{true, 1}));
  EXPECT_FALSE(throttle.allow("a", start + 601s).allowed);
}

TEST(ReportThrottleTest, GrowsPastItsBoundOnlyWithKeysThatHoldReportsBack) {
  ReportThrottle throttle;
  const Instant start{1h};
  for (int key = 0; key < 256; ++key) {
    (void)throttle.allow(std::to_string(key), start);
    (void)throttle.allow(std::to_string(key), start + 1s);
  }
  EXPECT_TRUE(throttle.allow("new", start + 2s).allowed);
  EXPECT_EQ(throttle.size(), 257u);
  // Quiet keys go at the next new one, and are then allowed again at once.
  EXPECT_TRUE(throttle.allow("later", start + 601s).allowed);
  EXPECT_EQ(throttle.size(), 1u);
  EXPECT_TRUE(throttle.allow("7", start + 602s).allowed);
}

class RefusalTest : public InputFixture, public testing::Test {};

TEST_F(RefusalTest, LogsEveryRefusalAndReportsOneAKeyWithItsReading) {
  RoomProbe reading{.found = true, .selected = 5000, .chips = {1000, 5000}, .seconds = 12, .cards = 0, .max = 50000};
  const Refusal refusal{.code = "evo_amount_unsupported",
                        .why = "limits",
                        .table_id = "evo_a",
                        .amount = 70000,
                        .reading = &reading,
                        .deadline = loop.now() + 2500ms,
                        .lock_ms = 3,
                        .prep_ms = 40};
  for (int time = 0; time < 3; ++time) record_order_refusal(input, refusal);
  EXPECT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].fields, (LogFields{{"event", "refused"},
                                        {"code", "evo_amount_unsupported"},
                                        {"why", "limits"},
                                        {"view", "found"},
                                        {"seconds", "12"},
                                        {"cards", "0"},
                                        {"deadlineMs", "2500"},
                                        {"lockMs", "3"},
                                        {"prepMs", "40"},
                                        {"mount", "none"}}));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0]["message"], "에볼 주문 실패 · 누르기 전 거절(limits) · evo_amount_unsupported");
  EXPECT_EQ(reports[0]["count"], 1);
  EXPECT_EQ(reports[0]["context"]["chips"], "1000,5000");
  EXPECT_EQ(reports[0]["context"]["limits"], "-50000");
  EXPECT_EQ(reports[0]["context"]["wallet"], nullptr);

  loop.advance(600s);
  record_order_refusal(input, refusal);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[1]["count"], 3);
  EXPECT_EQ(reports[1]["context"]["deadlineMs"], 0);

  record_order_refusal(input, {.code = "evo_session_expired", .why = "cards", .table_id = "evo_a"});
  EXPECT_EQ(lines.size(), 4u);
}

TEST(RoomProbeReadTest, ReadsTheReadingStrictly) {
  const std::string base =
      R"("action":"evo_probe","found":true,"menuOpen":false,"selected":1000,"chips":[1000],"revolver":false,)"
      R"("cards":0,"min":null,"max":null,"player":0,"banker":0,"wallet":null,"name":null)";
  const std::vector<std::pair<std::string, bool>> cases = {
      {"{" + base + "}", true},
      {"{" + base + R"(,"newer":1})", true},
      {"{" + base + R"(,"seconds":null})", true},
      {"{" + base + R"(,"seconds":12.5})", false},
      {"{" + base + R"(,"found":true})", false},
      {"{" + base + "} x", false},
      {"{" + base + "} \n", true},
      {"null", false},
      {"", false},
      {R"(["evo_probe",true,false,null,[],false,null,0,null,null,null,null,null,null,null,null])", true},
      {R"(["evo_probe",true,false,null,[],false,null,0,null,null,null,null,null,null,null])", false},
  };
  for (const auto& [reply, valid] : cases) EXPECT_EQ(read_room_probe(reply).has_value(), valid) << reply;
  for (const std::string_view cards : {"-1", "4294967296"}) {
    std::string reply = "{" + base + "}";
    reply.replace(reply.find(R"("cards":0)"), 9, std::string(R"("cards":)") + std::string(cards));
    EXPECT_FALSE(read_room_probe(reply)) << cards;
  }
  std::string without_chips = "{" + base + "}";
  without_chips.erase(without_chips.find(R"("chips":[1000],)"), 15);
  EXPECT_FALSE(read_room_probe(without_chips));
}

}  // namespace
}  // namespace quorvane
