/*
 * Exercises the queue through its public functions, on the files and clock supplied by the
 * fixture. Tests either put raw text in the queue file and read it, or merge reports and then
 * compare the outcome with what reads back. The helpers build minimal valid reports that share the
 * same default time, so tests vary just the members they care about and ties in age are easy to
 * produce.
 */
#include "reports/report_queue.h"

#include <gtest/gtest.h>

#include "base/text.h"
#include "reports/testing/report_fixture.h"

namespace quorvane {
namespace {

class ReportQueueTest : public ReportFixture {
 protected:
  // The hex code is part of the merge key, so reports with different codes stay separate entries
  // and those with equal codes merge.
  QueuedReport exit_report(std::string id, std::string hex, std::string last_at = "2026-05-27T10:00:00.000Z") {
    QueuedReport report;
    report.id = std::move(id);
    report.kind = "crashed";
    report.app_version = "0.20.127";
    report.exit_hex = std::move(hex);
    // first_at is copied before last_at is moved from on the next line; swapping the two would
    // leave first_at without the time.
    report.first_at = last_at;
    report.last_at = std::move(last_at);
    return report;
  }

  QueuedReport app_error(std::string id, std::string inner, std::string message = "m") {
    QueuedReport report = exit_report(std::move(id), "");
    report.kind = "app_error";
    // Reset rather than left as an empty string, so the member is written as null.
    report.exit_hex.reset();
    report.app_error_kind = std::move(inner);
    report.message = std::move(message);
    return report;
  }

  // Dereferences the result unchecked, so it suits tests in which the read succeeds. Reading may
  // also rewrite the file.
  std::vector<QueuedReport> read() { return *read_queue_file(*state, clock.unix_ms()); }
  void put_queue(std::string_view text) { files.put(state->queue_path, text); }

  // The tests below replace two characters at offset 7, which is where a1 starts after {"id":".
  // Changing the start of this line breaks those edits.
  const std::string valid_line =
      R"({"id":"a1","kind":"crashed","appVersion":"0.20.127","count":1,"firstAt":"2026-05-27T10:00:00Z","lastAt":"2026-05-27T10:00:00Z"})";
};

TEST_F(ReportQueueTest, WritesEveryMemberInTheOrderOfTheRecord) {
  QueuedReport report = exit_report("a1", "0xC0000005");
  // The signed 32-bit reading of 0xC0000005.
  report.exit_code = -1073741819;
  report.stderr_tail = {"x \"y\""};
  // Built with b before a, and expected with a first: keys inside context come out sorted, while
  // the record's own members keep their declared order.
  report.context = {{"b", 1}, {"a", "설치"}};
  report.last_user = "kim";
  EXPECT_EQ(queue_file_text({report}),
            R"({"id":"a1","kind":"crashed","appVersion":"0.20.127","osVersion":"","exitCode":-1073741819,)"
            R"("exitHex":"0xC0000005","sinceSpawnMs":null,"missingFile":null,"stderrFirstLine":null,)"
            R"("stderrTail":["x \"y\""],"fileAudit":[],"retries":null,"logTail":[],"appErrorKind":null,)"
            R"("message":null,"context":{"a":"설치","b":1},"count":1,"firstAt":"2026-05-27T10:00:00.000Z",)"
            R"("lastAt":"2026-05-27T10:00:00.000Z","lastUser":"kim","lastDeviceId":null})"
            "\n");
}

TEST_F(ReportQueueTest, ReadsBackWhatItWrote) {
  const std::vector reports = {exit_report("a1", "0x1"), app_error("a2", "ui_crash")};
  ASSERT_TRUE(write_queue_file(*state, reports));
  // The defaulted comparison covers every member, so a field lost on the way through the file
  // would show up here.
  EXPECT_EQ(read(), reports);
}

TEST_F(ReportQueueTest, DropsInvalidLinesAndRewritesTheFileWithoutThem) {
  const auto with = [&](std::string_view from, std::string_view to) { return replace_all(valid_line, from, to); };
  // In turn: a valid line, blank lines, an inner kind used as the outer one, an app_error without
  // its inner kind, a valid app_error, counts of 0 and 100,001, an unknown member, a repeated
  // top-level id member, a fractional count, a repeated id and broken JSON. The unknown member is
  // tolerated, so a6 survives beside a1 and a3.
  put_queue(valid_line + "\n\n  \n" + with("\"crashed\"", "\"boot_failed\"") + "\n" +
            with("\"crashed\"", "\"app_error\"") + "\n" +
            with("\"crashed\"", "\"app_error\",\"appErrorKind\":\"ui_crash\"").replace(7, 2, "a3") + "\n" +
            with("\"count\":1", "\"count\":0").replace(7, 2, "a4") + "\n" +
            with("\"count\":1", "\"count\":100001").replace(7, 2, "a5") + "\n" +
            with("\"a1\"", "\"a6\",\"extra\":[1]") + "\n" + with("\"a1\"", "\"a7\",\"id\":\"a7\"") + "\n" +
            with("\"count\":1", "\"count\":1.0").replace(7, 2, "a8") + "\n" + valid_line + "\n{broken\n");
  const auto reports = read();
  std::vector<std::string> ids;
  for (const auto& report : reports) ids.push_back(report.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"a1", "a3", "a6"}));
  // Compares the stored text with a fresh serialisation, which shows that the dropped lines left
  // the file as well.
  EXPECT_EQ(files.content(state->queue_path), queue_file_text(reports));
}

TEST_F(ReportQueueTest, LeavesAQueueOfValidAndBlankLinesAlone) {
  // Blank lines and a carriage return are skipped without counting as dropped, so no rewrite may
  // happen and the bytes must stay exactly as they were.
  const std::string text = "\n" + valid_line + "\r\n\n";
  put_queue(text);
  EXPECT_EQ(read().size(), 1u);
  EXPECT_EQ(files.content(state->queue_path), text);
}

TEST_F(ReportQueueTest, EmptiesADamagedFile) {
  // One byte over the 524,288 limit.
  put_queue(std::string(524'289, ' '));
  EXPECT_TRUE(read().empty());
  EXPECT_EQ(files.content(state->queue_path), "");
  // The byte 0xFF cannot occur in UTF-8.
  put_queue("\xff\n");
  EXPECT_TRUE(read().empty());
  EXPECT_EQ(files.content(state->queue_path), "");
  ASSERT_TRUE(files.remove(state->queue_path));
  EXPECT_TRUE(read().empty());
  EXPECT_FALSE(files.content(state->queue_path)) << "a missing queue is not created by reading";
}

TEST(ReportAge, KeepsAWeekAndEverythingBeforeTheRuleBegan) {
  const std::int64_t now = *parse_rfc3339_ms("2026-10-20T12:00:00Z");
  // Exactly seven days old still counts as recent, and one second more does not.
  EXPECT_TRUE(report_is_recent("2026-10-13T12:00:00Z", now));
  EXPECT_FALSE(report_is_recent("2026-10-13T11:59:59Z", now));
  EXPECT_TRUE(report_is_recent("2026-08-31T23:59:59+00:00", now));
  // 08:59:59 at +09:00 is 23:59:59 UTC on the day before, so the age rule does not reach it. The
  // next case goes the other way: 23:00 at -02:00 is 01:00 UTC on the following day.
  EXPECT_TRUE(report_is_recent("2026-09-01T08:59:59+09:00", now)) << "in UTC it lies before the day";
  EXPECT_FALSE(report_is_recent("2026-08-31T23:00:00-02:00", now)) << "in UTC it lies on the day";
  EXPECT_TRUE(report_is_recent(" 2026-10-19 12:00:00.5z ", now));
  // 20 characters of time and 21 spaces make 41 bytes, one over the limit, although trimming would
  // have left a readable time.
  EXPECT_FALSE(report_is_recent("2026-10-19T12:00:00Z" + std::string(21, ' '), now));
  EXPECT_FALSE(report_is_recent("yesterday", now));
}

TEST_F(ReportQueueTest, MergesRepeatsIntoOneEntry) {
  QueuedReport first = exit_report("a1", "0x5", "2026-05-27T10:00:00.000Z");
  first.log_tail = {"kept"};
  first.exit_code = 5;
  // With the 7 of the second report the sum is 100,006, which must stop at the cap.
  first.count = 99'999;
  QueuedReport again = exit_report("b1", "0x5", "2026-05-27T11:00:00.000Z");
  again.first_at = "2026-05-27T09:00:00.000Z";
  again.count = 7;
  // Both reports arrive in one call, so the second has to find the entry the first has just
  // created. It counts as queued although its own id, b1, is not in the file.
  const auto outcome = merge_into_queue(*state, {first, again}, clock.unix_ms());
  EXPECT_EQ(outcome->queued, (std::vector{true, true}));
  const auto reports = read();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].id, "a1");
  EXPECT_EQ(reports[0].count, 100'000u);
  EXPECT_EQ(reports[0].first_at, "2026-05-27T09:00:00.000Z");
  EXPECT_EQ(reports[0].last_at, "2026-05-27T11:00:00.000Z");
  EXPECT_EQ(reports[0].log_tail, std::vector<std::string>{"kept"}) << "an empty list keeps the entry's";
  EXPECT_EQ(reports[0].exit_code, std::nullopt) << "an absent value clears the entry's";

  // Earlier than the stored entry, so it may move first_at back, but its exit code must be
  // ignored.
  QueuedReport older = exit_report("c1", "0x5", "2026-05-27T08:00:00.000Z");
  older.exit_code = 9;
  ASSERT_TRUE(merge_into_queue(*state, {older}, clock.unix_ms()));
  EXPECT_EQ(read()[0].count, 100'000u);
  EXPECT_EQ(read()[0].first_at, "2026-05-27T08:00:00.000Z");
  EXPECT_EQ(read()[0].exit_code, std::nullopt) << "an older occurrence changes nothing else";
}

TEST_F(ReportQueueTest, TrimsFailureReportsFirstAndThenTheOldest) {
  std::vector<QueuedReport> incoming;
  // Fills the queue to its limit with entries of equal rank and equal time.
  for (int i = 0; i < 20; ++i) incoming.push_back(exit_report("e" + std::to_string(i), "0x" + std::to_string(i)));
  ASSERT_TRUE(merge_into_queue(*state, incoming, clock.unix_ms()));
  // The new entry is the 21st and has the lowest rank, so the trim removes the report that was
  // just added.
  const auto outcome = merge_into_queue(*state, {app_error("f1", "host_failure")}, clock.unix_ms());
  EXPECT_EQ(outcome->queued, std::vector{false});
  EXPECT_EQ(outcome->queue_length, 20u);

  // Now the ranks and times are equal, and e0 at the front makes room for e20.
  const auto next = merge_into_queue(*state, {exit_report("e20", "0x20")}, clock.unix_ms());
  EXPECT_EQ(next->queued, std::vector{true});
  EXPECT_EQ(read().front().id, "e1") << "among equals the first in the file goes";
}

TEST_F(ReportQueueTest, CutsAQueueThatWouldNotReadBack) {
  std::vector<QueuedReport> incoming;
  for (int i = 0; i < 20; ++i) {
    QueuedReport report = exit_report("e" + std::to_string(i), "0x" + std::to_string(i));
    report.log_tail.assign(30, std::string(200, 'x'));
    report.stderr_tail.assign(20, std::string(200, 'y'));
    // Each report carries about 30,000 + 29 × 200 + 20 × 200 = 39,800 bytes of text. Twenty of
    // them come to some 796,000, so the byte limit applies although the count limit does not.
    report.log_tail[0] = std::string(30'000, 'z');
    incoming.push_back(std::move(report));
  }
  const auto outcome = merge_into_queue(*state, incoming, clock.unix_ms());
  ASSERT_TRUE(outcome);
  EXPECT_LE(files.content(state->queue_path)->size(), queue_file_max_bytes);
  EXPECT_LT(outcome->queue_length, 20u);
  EXPECT_EQ(read().size(), outcome->queue_length) << "what was written reads back whole";
  EXPECT_EQ(outcome->queued.front(), false) << "the oldest of equals went first";
}

TEST_F(ReportQueueTest, GivesUpOnALockHeldElsewhereAfterTwoSeconds) {
  const Path lock_path = data_dir / "reports" / "pending.lock";
  files.put(lock_path, "");
  // Taken directly on the file, without the queue mutex, so the merge gets past the mutex and
  // waits on the file lock.
  const auto held = files.lock(lock_path);
  const Instant start = clock.now();
  const auto outcome = merge_into_queue(*state, {exit_report("a1", "0x1")}, clock.unix_ms());
  EXPECT_EQ(outcome.error().kind, io_kind::would_block);
  EXPECT_GE(clock.since(start), 2s);
  // The deadline is tested between 20 ms pauses, so the wait may run slightly over two seconds.
  EXPECT_LT(clock.since(start), 2100ms);
  EXPECT_FALSE(files.content(state->queue_path));
}

TEST_F(ReportQueueTest, AtomicWriteRetriesTheRenameAndCleansUp) {
  int renames = 0;
  files.failure = [&](std::string_view operation, const Path&) -> std::optional<IoError> {
    // Creating and removing files still work, so the temporary file exists and has to be cleaned
    // up.
    if (operation != "rename") return std::nullopt;
    ++renames;
    return IoError{io_kind::permission_denied, 5};
  };
  files.put(data_dir / "target", "old");
  const Instant start = clock.now();
  EXPECT_EQ(write_file_atomic(files, clock, data_dir / "target", "new").error().kind, io_kind::permission_denied);
  EXPECT_EQ(renames, 3);
  // 25 + 50 + 75 ms, since the third failure is followed by a pause as well.
  EXPECT_EQ(clock.since(start), 150ms);
  // No temporary file may remain, and the old target must be untouched.
  EXPECT_EQ(files.file_names(data_dir), (std::vector<std::string>{".keep", "target"}));
  EXPECT_EQ(files.content(data_dir / "target"), "old");

  files.failure = nullptr;
  ASSERT_TRUE(write_file_atomic(files, clock, data_dir / "target", "new"));
  EXPECT_EQ(files.content(data_dir / "target"), "new");
}

}  // namespace
}  // namespace quorvane
