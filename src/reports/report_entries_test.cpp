/*
 * Feeds entries through the queueing function and compares the answer with the queued JSON and the
 * log line. The cases run from wrong shapes and broken rules to suppression by id, old entries and
 * a queue that cannot be written. Files and clock come from the fixture, so a test can set the
 * time and make a file operation fail.
 */
#include "reports/report_entries.h"

#include <gtest/gtest.h>

#include "reports/testing/report_fixture.h"

namespace quorvane {
namespace {

class QueueReportsTest : public ReportFixture {
 protected:
  Result<std::uint32_t> queue(const Json& entries) { return queue_reports(*state, entries); }
};

TEST_F(QueueReportsTest, IgnoresNothingAndCountsAWrongShape) {
  EXPECT_EQ(queue(Json()), 0u);
  EXPECT_EQ(queue(Json::array()), 0u);
  EXPECT_TRUE(log_lines().empty());
  // A lone object is not an array, so the whole value counts as one dropped entry.
  EXPECT_EQ(queue({{"kind", "ui_crash"}}), 0u);
  EXPECT_EQ(log_events(), std::vector<std::string>{"offline_queued accepted=0 dropped=1 queued=0"});
}

TEST_F(QueueReportsTest, BuildsAnAppErrorReportFromAnEntry) {
  files.put(data_dir / "identity.json", R"({"username":"kim","deviceId":null})");
  // Nearly every field needs a repair: the kind is trimmed, the blank message replaced, the count
  // held to its maximum, the first time pulled back and the token removed from the context.
  ASSERT_EQ(queue(Json::array({{{"kind", " ui_crash "},
                                {"message", "   "},
                                {"count", 250'000},
                                {"lastAt", 1'779'990'000'000},
                                {"firstAt", "2026-05-30T00:00:00Z"},
                                {"context", {{"screen", "main"}, {"token", "x"}}}}})),
            1u);
  const Json report = queued().at(0);
  EXPECT_EQ(report["kind"], "app_error");
  EXPECT_EQ(report["appErrorKind"], "ui_crash");
  EXPECT_EQ(report["message"], "ui_crash");
  EXPECT_EQ(report["count"], 100'000);
  EXPECT_EQ(report["lastAt"], "2026-05-28T17:40:00.000Z");
  EXPECT_EQ(report["firstAt"], report["lastAt"]) << "a first time after the last one is the last one";
  EXPECT_EQ(report["context"], Json({{"screen", "main"}}));
  EXPECT_EQ(report["lastUser"], "kim");
  // The report's own id is a UUID without hyphens, hence 32 characters.
  EXPECT_EQ(report["id"].get<std::string>().size(), 32u);
}

TEST_F(QueueReportsTest, DropsEntriesThatBreakARule) {
  // The first ten each break one rule. The two good ones at the end show that the limit is on
  // entries examined, not on entries built.
  const Json entries = Json::array({"text",
                                    {{"kind", 3}},
                                    {{"kind", "UI_CRASH"}},
                                    {{"kind", "ui_crash"}, {"message", 1}},
                                    {{"kind", "ui_crash"}, {"count", 0}},
                                    {{"kind", "ui_crash"}, {"count", -1}},
                                    {{"kind", "ui_crash"}, {"count", 2.5}},
                                    {{"kind", "ui_crash"}, {"count", "3"}},
                                    {{"kind", "ui_crash"}, {"lastAt", std::string(41, '1')}},
                                    {{"kind", "ui_crash"}, {"lastAt", 1.5}},
                                    {{"kind", "ui_crash"}},
                                    {{"kind", "ui_crash"}}});
  EXPECT_EQ(queue(entries), 0u) << "the eleventh and twelfth are not examined";
  EXPECT_EQ(log_events(), std::vector<std::string>{"offline_queued accepted=0 dropped=12 queued=0"});
}

TEST_F(QueueReportsTest, SuppressesAnEntryThePageSendsAgain) {
  const Json entry = {{"kind", "ui_crash"}, {"id", "page-report-1"}, {"count", 3}, {"message", "a"}};
  ASSERT_EQ(queue(Json::array({entry})), 1u);
  // The repeat is answered as accepted, though nothing is merged, which the "-" in the log line
  // shows.
  ASSERT_EQ(queue(Json::array({entry})), 1u);
  EXPECT_EQ(log_events().back(), "offline_queued accepted=1 dropped=0 queued=-");
  EXPECT_EQ(queued().at(0)["count"], 3);

  Json raised = entry;
  // The total rises from 3 to 5, so 2 are passed on and the queued count becomes 3 + 2.
  raised["count"] = 5;
  ASSERT_EQ(queue(Json::array({raised})), 1u);
  EXPECT_EQ(queued().at(0)["count"], 5) << "only the two new occurrences were added";
  EXPECT_EQ(state->recent_report_keys.back(), (std::pair<std::string, std::uint32_t>{"page-report-1", 5}));

  Json short_id = entry;
  short_id["id"] = "1234567";
  // Without a usable id both copies count in full, also within one call: 5 + 3 + 3 = 11.
  ASSERT_EQ(queue(Json::array({short_id, short_id})), 2u);
  EXPECT_EQ(queued().at(0)["count"], 11) << "an id of 7 characters suppresses nothing";
}

TEST_F(QueueReportsTest, AnOldEntryIsNeitherAcceptedNorDropped) {
  // The entry is 19 days old by this clock. It passes the entry checks, so it is not dropped, but
  // the queue does not take it and its id is not remembered.
  clock.set_unix_ms(*parse_rfc3339_ms("2026-12-20T00:00:00Z"));
  EXPECT_EQ(queue(Json::array({{{"kind", "ui_crash"}, {"lastAt", "2026-12-01T00:00:00Z"}, {"id", "old-entry-1"}}})),
            0u);
  EXPECT_EQ(log_events().back(), "offline_queued accepted=0 dropped=0 queued=0");
  EXPECT_TRUE(state->recent_report_keys.empty());
}

TEST_F(QueueReportsTest, AnUnwritableQueueIsUnavailable) {
  files.failure = [](std::string_view operation, const Path&) -> std::optional<IoError> {
    // Only this operation fails; the others carry on as usual. The error's name reaches the log in
    // lower case, next to its system code.
    if (operation == "create_flushed") return IoError{"StorageFull", 28};
    return std::nullopt;
  };
  EXPECT_EQ(queue(Json::array({{{"kind", "ui_crash"}}})).error(), queue_unavailable);
  EXPECT_EQ(log_events().back(), "offline_queued accepted=0 dropped=0 queued=write_failed error=storagefull os=28");
}

}  // namespace
}  // namespace quorvane
