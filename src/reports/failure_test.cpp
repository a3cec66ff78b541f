/*
 * Checks the way of a failure from raw texts to the log line and the queued report. The first
 * tests cover the building of events and the direct write, the next ones the decisions that hold
 * back repeated events, and the last ones the channel and the thread that empties it. The
 * suppression tests move a fake clock and look at decisions or at flushed summaries, while the
 * thread test runs in real time and has to poll for its results.
 */
#include "reports/failure.h"

#include <gtest/gtest.h>

#include "reports/failure_channel.h"
#include "reports/host_failure.h"
#include "reports/testing/report_fixture.h"

namespace quorvane {
namespace {

TEST(EventToken, MakesAShortLowerCaseToken) {
  // The outer blanks go first; then the inner blank and the exclamation mark each become an
  // underscore.
  EXPECT_EQ(event_token("  Not Found!  "), "not_found_");
  EXPECT_EQ(event_token("Bridge Queue"), "bridge_queue");
  EXPECT_EQ(event_token(" \t "), "-");
  EXPECT_EQ(event_token(std::string(30, 'a')), std::string(24, 'a'));
  // Two characters of three UTF-8 bytes each give two underscores, not six.
  EXPECT_EQ(event_token("설치"), "__");
  EXPECT_EQ(event_token("feed.get-v2_x"), "feed.get-v2_x");
}

TEST(IoErrorDetail, GivesTheKindTokenAndTheCode) {
  EXPECT_EQ(io_error_log_fields(IoError{io_kind::not_found, 2}), (LogFields{{"error", "notfound"}, {"os", "2"}}));
  EXPECT_EQ(io_error_log_fields(IoError{io_kind::not_found, std::nullopt}),
            (LogFields{{"error", "notfound"}, {"os", "-"}}));
}

// Of the fifteen pairs seven are dropped: the reserved "flow", the empty key, the key of 41
// characters, the key with a blank, the array, the second "code" and "f7", which would be the
// ninth kept. A null value counts as a scalar and stays.
TEST(BuildFailureEvent, KeepsEightValidScalarFieldsInTheirOrder) {
  const FailureEvent event = build_failure_event("Bridge Queue", "", "x",
                                                 {{"flow", 1},
                                                  {"Flow", 2},
                                                  {"", 3},
                                                  {std::string(41, 'k'), 4},
                                                  {"a b", 5},
                                                  {"list", Json::array()},
                                                  {"code", "A"},
                                                  {"code", "B"},
                                                  {"long", std::string(300, 'x') + " end"},
                                                  {"n", nullptr},
                                                  {"f3", 3},
                                                  {"f4", 4},
                                                  {"f5", 5},
                                                  {"f6", 6},
                                                  {"f7", 7}});
  EXPECT_EQ(event.flow, "bridge_queue");
  EXPECT_EQ(event.stage, "-");
  const FailureFields expected = {{"Flow", 2},    {"code", "A"}, {"long", std::string(120, 'x')},
                                  {"n", nullptr}, {"f3", 3},     {"f4", 4},
                                  {"f5", 5},      {"f6", 6}};
  EXPECT_EQ(event.fields, expected);
}

using RecordFailureTest = ReportFixture;

// Everything happens on the test's own thread, so the log and the queue can be read straight after
// the call. The order of the two lines shows that the failure line is written before the report is
// queued.
TEST_F(RecordFailureTest, WritesTheLineAndQueuesTheReportAtOnce) {
  record_failure_now(data_dir, "Keeper", "restart", "spawn failed", {{"attempt", 2}, {"why", "a b"}, {"ratio", 2.5}},
                     files, clock);
  EXPECT_EQ(log_events(), (std::vector<std::string>{
                              "host_failure flow=keeper stage=restart reason=spawn_failed attempt=2 why=a b ratio=2.5",
                              "offline_queued accepted=1 dropped=0 queued=1"}));
  const auto reports = queued();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0]["appErrorKind"], "host_failure");
  EXPECT_EQ(reports[0]["message"], "keeper|restart|spawn_failed");
  EXPECT_EQ(reports[0]["count"], 1);
  EXPECT_EQ(reports[0]["context"], Json({{"attempt", 2},
                                         {"flow", "keeper"},
                                         {"ratio", 2.5},
                                         {"reason", "spawn_failed"},
                                         {"stage", "restart"},
                                         {"why", "a b"}}));
}

// The two counts are independent: the line carries its own 3, while the report carries 4 in its
// context and counts 5, the 4 withheld and the present one.
TEST_F(RecordFailureTest, WritesTheWithheldCountsOfADecision) {
  const FailureEvent event = build_failure_event("live_review", "batch", "expired");
  log_failure_event(*state, event,
                    {.write_line = true, .line_suppressed = 3, .queue_report = true, .report_suppressed = 4});
  EXPECT_EQ(log_events()[0], "host_failure flow=live_review stage=batch reason=expired suppressed=3");
  EXPECT_EQ(queued()[0]["count"], 5);
  EXPECT_EQ(queued()[0]["context"]["suppressed"], 4);
}

class SuppressionTest : public ReportFixture {
 protected:
  // Gives only the decision for an event at the fake clock's time. Nothing is written or queued
  // here, so in these tests the queue fills through flush_failure_summaries alone.
  FailureDecision occur(const FailureEvent& event) { return aggregate_failure_event(table, event, clock.now()); }

  FailureTable table;
  const FailureEvent repeated = build_failure_event("report_send", "queue_read", "wouldblock");
};

// The first event comes at 0 s and 99 more follow up to 9.9 s. A flush at 599.9 s is still inside
// the window of 600 s; the one at 600.9 s queues the summary. Its count is 99, not 100, because
// the first event was granted a report of its own.
TEST_F(SuppressionTest, SendsOneReportAndLaterASummaryForABurst) {
  EXPECT_EQ(occur(repeated), (FailureDecision{.write_line = true, .queue_report = true}));
  for (int i = 1; i < 100; ++i) {
    clock.advance(100ms);
    EXPECT_FALSE(occur(repeated).queue_report);
  }
  clock.advance(590s);
  flush_failure_summaries(table, *state, clock.now());
  EXPECT_TRUE(queued().empty()) << "the report window has not passed";
  clock.advance(1s);
  flush_failure_summaries(table, *state, clock.now());
  ASSERT_EQ(queued().size(), 1u);
  EXPECT_EQ(queued()[0]["count"], 99);
  EXPECT_EQ(queued()[0]["context"]["suppressed"], 99);
}

// Fifteen events come 20 s apart, from 0 to 280 s. Lines fall at 0, 60, 120, 180 and 240 s, and
// each after the first carries the two events withheld in between. The report window is longer
// than the whole run, so all 14 events after the first are withheld from reports.
TEST_F(SuppressionTest, WritesOneLinePerMinuteCarryingTheWithheldCount) {
  std::vector<std::uint32_t> written;
  for (int second = 0; second <= 280; second += 20) {
    const FailureDecision decision = occur(repeated);
    if (decision.write_line) written.push_back(decision.line_suppressed);
    clock.advance(20s);
  }
  EXPECT_EQ(written, (std::vector<std::uint32_t>{0, 2, 2, 2, 2}));
  EXPECT_EQ(table.entries.begin()->second.report_suppressed, 14u);
}

// Nine different keys occur at the same instant, so no key repeats and only the limit for the
// whole process can hold one back.
TEST_F(SuppressionTest, LimitsTheProcessToEightReportsPerTenMinutes) {
  int reports = 0;
  for (int key = 0; key < 9; ++key)
    reports += occur(build_failure_event("flow", "stage", std::to_string(key))).queue_report;
  EXPECT_EQ(reports, 8);
  clock.advance(599s);
  flush_failure_summaries(table, *state, clock.now());
  EXPECT_TRUE(queued().empty());
  clock.advance(1s);
  flush_failure_summaries(table, *state, clock.now());
  ASSERT_EQ(queued().size(), 1u);
  // Keys are numbered from 0, so this is the ninth, the one refused above. Its single withheld
  // event is the whole count.
  EXPECT_EQ(queued()[0]["message"], "flow|stage|8");
  EXPECT_EQ(queued()[0]["count"], 1);
}

// The long window needs the flow, the stage and the reason to match together: another method or
// another stage falls back to 600 s. In the key a "code" field is appended when it is a text; the
// number 7 is left out.
TEST_F(SuppressionTest, KeysAndWindowsFollowTheEvent) {
  EXPECT_EQ(failure_suppress_secs(build_failure_event("bridge_queue", "expired", "feed.get")), 3600);
  EXPECT_EQ(failure_suppress_secs(build_failure_event("bridge_queue", "expired", "live.orderResumeReviewBatch")), 3600);
  EXPECT_EQ(failure_suppress_secs(build_failure_event("bridge_queue", "expired", "some.other.method")), 600);
  EXPECT_EQ(failure_suppress_secs(build_failure_event("bridge_queue", "busy", "feed.get")), 600);
  EXPECT_EQ(failure_key(build_failure_event("live_review", "s", "resolve_failed", {{"code", "A"}})),
            "live_review|s|resolve_failed|A");
  EXPECT_EQ(failure_key(build_failure_event("live_review", "s", "resolve_failed", {{"code", 7}})),
            "live_review|s|resolve_failed");
}

// The keys are seen one second apart, so key 0 is the oldest when the 257th arrives. It alone
// gives way, and the size stays at 256.
TEST_F(SuppressionTest, AFullTableMakesRoomByTheLeastRecentlySeenKey) {
  for (int key = 0; key < 256; ++key) {
    occur(build_failure_event("f", "s", std::to_string(key)));
    clock.advance(1s);
  }
  occur(build_failure_event("f", "s", "new"));
  EXPECT_EQ(table.entries.size(), 256u);
  EXPECT_FALSE(table.entries.contains("f|s|0"));
  EXPECT_TRUE(table.entries.contains("f|s|1"));
}

// Nobody receives during the loop, so of 600 sends the first 512 are held and the other 88 are
// refused.
TEST(FailureChannel, HoldsFiveHundredAndTwelveMessages) {
  FailureChannel channel;
  int full = 0;
  for (int i = 0; i < 600; ++i)
    full += channel.try_send(build_failure_event("f", "s", "r")) == FailureChannel::Sent::full;
  EXPECT_EQ(full, 88);
  // Taking one message frees one place, which the next send fills.
  EXPECT_TRUE(channel.receive(0ms));
  EXPECT_EQ(channel.try_send(HostLogRequest{"vendor_close", {{"reason", "user"}}}), FailureChannel::Sent::delivered);
  channel.close();
  EXPECT_EQ(channel.try_send(build_failure_event("f", "s", "r")), FailureChannel::Sent::closed);
}

TEST(HostFailureThread, WritesWhatTheProcessRecords) {
  FakeFiles files;
  files.put("/data/.keep", "");
  auto state = new_report_state("/data", "", files);
  // The process-wide channel can be filled only once, so another test in the same process cannot
  // install one of its own.
  start_host_failure_monitor(state);
  send_failure_event(HostLogRequest{"vendor_close", {{"reason", "user"}}});
  record_failure("bridge_queue", "expired", "feed.get", {{"waitedMs", 18000}});
  // The report is queued after its line, so both are there once the queue file holds it.
  std::string log;
  std::string queued;
  for (int i = 0; i < 500 && queued.find("bridge_queue|expired|feed.get") == std::string::npos; ++i) {
    // Waits on the system clock because the thread runs in real time; the loop gives up after
    // about 5 s.
    system_clock().block_for(10ms);
    queued = files.content("/data/reports/pending.jsonl").value_or("");
  }
  log = files.content("/data/logs/host.log").value_or("");
  // The line end belongs to the search text: it proves that the requested line was written with no
  // further fields, such as a suppressed count.
  EXPECT_TRUE(log.find("event=vendor_close reason=user\r\n") != std::string::npos) << log;
  EXPECT_TRUE(log.find("event=host_failure flow=bridge_queue stage=expired reason=feed.get waitedMs=18000") !=
              std::string::npos)
      << log;
  // Takes the first line of the queue file, which holds one JSON entry per line.
  const Json entry = Json::parse(queued.substr(0, queued.find('\n')));
  EXPECT_EQ(entry["appErrorKind"], "host_failure");
  EXPECT_EQ(entry["count"], 1);
  EXPECT_EQ(entry["context"],
            Json({{"flow", "bridge_queue"}, {"reason", "feed.get"}, {"stage", "expired"}, {"waitedMs", 18000}}));

  // The thread holds the state while it works on a message, and the state writes through `files`: the files may go
  // only once the thread has let the state go too.
  const std::weak_ptr<ReportState> held = state;
  state.reset();
  for (int i = 0; i < 500 && !held.expired(); ++i) system_clock().block_for(10ms);
  ASSERT_TRUE(held.expired());
}

}  // namespace
}  // namespace quorvane
