/*
 * Queues reports of ended hosts through the fixture and checks both the stored JSON and the last
 * line written to the event log. The log tail reader is also tested alone on fake files, where its
 * byte limit can be counted out exactly.
 */
#include "reports/host_exit_report.h"

#include <gtest/gtest.h>

#include "reports/testing/report_fixture.h"

namespace quorvane {
namespace {

class HostExitReportTest : public ReportFixture {
 protected:
  // A blank line follows each text line, so a reader that counted blanks would return half the
  // lines expected here.
  void put_lines(std::string_view file, int count, std::string_view prefix) {
    std::string text;
    for (int i = 0; i < count; ++i) text += std::string(prefix) + std::to_string(i) + "\r\n\r\n";
    files.put(data_dir / "logs" / std::string(file), text);
  }
};

// The 10 new lines are too few for 30, so 20 come from the older file: "old 30" to "old 49", then
// "new 0" at index 20.
TEST_F(HostExitReportTest, ReadsTheLastLinesOfTheLogAndItsOlderGeneration) {
  put_lines("host.log", 10, "new ");
  put_lines("host.log.1", 50, "old ");
  const HostExit exit{.kind = HostExitKind::crashed,
                      .exit_code = -1073741819,
                      .exit_hex = "0xC0000005",
                      .since_spawn_ms = 1200,
                      .retries = 2,
                      .missing_file = "C:\\app\\client\\.hidden",
                      .stderr_first_line = "Unhandled: token=abc",
                      .stderr_tail = {"", "line"}};
  queue_host_report(state, exit, "2026-05-27T10:00:00.5+09:00");
  const Json report = queued().at(0);
  EXPECT_EQ(report["kind"], "crashed");
  EXPECT_EQ(report["logTail"].size(), 30u);
  EXPECT_EQ(report["logTail"][0], "old 30");
  EXPECT_EQ(report["logTail"][20], "new 0");
  EXPECT_EQ(report["missingFile"], nullptr);
  EXPECT_EQ(report["stderrFirstLine"], "Unhandled: token=[redacted]");
  EXPECT_EQ(report["stderrTail"], Json::array({"line"}));
  EXPECT_EQ(report["firstAt"], "2026-05-27T01:00:00.500Z");
  EXPECT_EQ(log_events().back(), "report_queued kind=crashed queued=1");
}

TEST(LogTail, ReadsOnlyTheLastSixteenKilobytes) {
  FakeFiles files;
  std::string text;
  for (int i = 0; i < 400; ++i) text += std::string(99, 'a' + i % 26) + "\n";
  files.put("/logs/host.log", text);
  const auto lines = read_log_tail(files, "/logs/host.log", 1000);
  EXPECT_EQ(lines.size(), 163u) << "the line cut at the start is left out";
  EXPECT_EQ(lines.back(), std::string(99, 'a' + 399 % 26));
  EXPECT_TRUE(read_log_tail(files, "/logs/missing", 30).empty());
}

TEST_F(HostExitReportTest, LogsAMergeThatFailed) {
  // Failing just the "lock" operation stops the merge into the queue but leaves the log writable,
  // so the failure can still be read there.
  files.failure = [](std::string_view operation, const Path&) -> std::optional<IoError> {
    if (operation == "lock") return IoError{io_kind::permission_denied, 13};
    return std::nullopt;
  };
  queue_host_report(state, HostExit{.kind = HostExitKind::blocked}, "not a time");
  EXPECT_EQ(log_events().back(), "report_queued kind=blocked queued=write_failed error=permissiondenied os=13");
  EXPECT_TRUE(queued().empty());
}

}  // namespace
}  // namespace quorvane
