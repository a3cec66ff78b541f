/*
 * Runs upload cycles against scripted answers and checks what leaves the queue, what stays and
 * what is logged. Reports go in through queue_reports, each cycle hands the bodies to a callback
 * that records them and returns the next planned outcome, and the tests step the fixture's clock
 * by hand. The pacing lives in the fixture, so pauses and attempts carry over from one cycle to
 * the next. The body tests call the builder and the size cap directly, and the last test sends
 * over a loopback connection.
 */
#include "reports/report_sender.h"

#include <gtest/gtest.h>

#include "platform/testing/loopback_http_server.h"
#include "reports/report_entries.h"
#include "reports/testing/report_fixture.h"

namespace quorvane {
namespace {

class ReportSenderTest : public ReportFixture {
 protected:
  // Uploads go to the callback in `cycle`, which ignores the URL, so no test of this class
  // connects to this origin.
  ReportSenderTest() { state = new_report_state(data_dir, "http://127.0.0.1:9", files, clock); }

  void queue_app_error(std::string message, std::uint32_t count = 1) {
    ASSERT_TRUE(queue_reports(*state, Json::array({{{"kind", "ui_crash"}, {"message", message}, {"count", count}}})));
  }

  // Answers each upload with the next status, and records the bodies.
  void cycle(std::vector<Result<HttpReply, HttpFailure>> answers) {
    // Each cycle starts again at its own first answer. An upload beyond the planned answers gets
    // HttpFailure::failed.
    std::size_t next = 0;
    run_report_cycle(*state, pacing, [&](const Url&, std::string body) -> Result<HttpReply, HttpFailure> {
      // Recorded before `on_send` runs, so the body shows what was sent even when `on_send`
      // changes the queue.
      bodies.push_back(Json::parse(body));
      if (on_send) on_send();
      return next < answers.size() ? answers[next++] : Result<HttpReply, HttpFailure>(fail(HttpFailure::failed));
    });
  }

  std::vector<std::string> sender_events() {
    std::vector<std::string> events;
    for (const std::string& event : log_events()) {
      // Drops the offline_queued events, so the expected lists need not name them.
      if (!event.starts_with("offline_queued")) events.push_back(event);
    }
    return events;
  }

  SenderPacing pacing;
  std::vector<Json> bodies;
  std::function<void()> on_send;
};

HttpReply status(std::uint16_t code, std::string body = "", std::optional<std::uint64_t> retry = std::nullopt) {
  // The reply takes the retry time before the body, the reverse of the parameter order.
  return {code, retry, std::move(body)};
}

TEST_F(ReportSenderTest, DoesNothingWithoutReports) {
  cycle({});
  EXPECT_TRUE(bodies.empty());
  EXPECT_TRUE(log_lines().empty());
}

TEST_F(ReportSenderTest, RemovesSentAndRejectedReportsAndKeepsTheRest) {
  queue_app_error("one");
  queue_app_error("two");
  queue_app_error("three");
  // 200 and 413 both take their report off the queue, so `left` goes from 2 to 1; 503 keeps the
  // third report.
  cycle({status(200), status(413, "too \"large\""), status(503)});
  EXPECT_EQ(sender_events(),
            (std::vector<std::string>{
                "report_sent status=200 kind=app_error:ui_crash count=1 left=2",
                "report_rejected status=413 kind=app_error:ui_crash count=1 left=1 body=\"too 'large'\"",
                "report_kept status=503 kind=app_error:ui_crash"}));
  ASSERT_EQ(queued().size(), 1u);
  EXPECT_EQ(queued()[0]["message"], "three");

  // The 503 repeats the last logged reason and adds no event; the timeout is a new reason and
  // becomes the fourth.
  cycle({status(503)});
  cycle({fail(HttpFailure::timeout)});
  EXPECT_EQ(sender_events().size(), 4u) << "a repeated reason is logged once";
  EXPECT_EQ(sender_events().back(), "report_kept status=timeout kind=app_error:ui_crash");
}

TEST_F(ReportSenderTest, PausesAsTheServerAsksWithinLimits) {
  queue_app_error("one");
  // Each pair is the server's wait and the pause expected, in seconds: 5 is raised to 60, 7200 is
  // lowered to 3600, and no value gives 600.
  const std::vector<std::pair<std::optional<std::uint64_t>, std::uint64_t>> pauses = {
      {5, 60}, {7200, 3600}, {std::nullopt, 600}};
  for (const auto& [retry_after, pause] : pauses) {
    cycle({status(429, "", retry_after)});
    EXPECT_EQ(pacing.paused_until, clock.now() + std::chrono::seconds(pause));
    // Stops one second before the pause ends, where a cycle must not upload. The later step of 1 s
    // lands exactly on `paused_until`, and the next round's upload shows that the pause is over at
    // that instant.
    clock.advance(std::chrono::seconds(pause) - 1s);
    const std::size_t sent = bodies.size();
    cycle({status(429)});
    EXPECT_EQ(bodies.size(), sent) << "no upload while paused";
    clock.advance(1s);
  }
  // Each pause is logged, but the reason 429 appears once because it stays the same through all
  // rounds.
  EXPECT_EQ(sender_events(),
            (std::vector<std::string>{"report_paused waitSec=60", "report_kept status=429 kind=app_error:ui_crash",
                                      "report_paused waitSec=3600", "report_paused waitSec=600"}));
}

TEST_F(ReportSenderTest, MakesAtMostTwentyAttemptsAMinute) {
  const auto all_accepted = std::vector<Result<HttpReply, HttpFailure>>(20, status(200));
  // The messages differ so that each makes its own entry; equal ones would gather in one.
  for (int i = 0; i < 20; ++i) queue_app_error("report " + std::to_string(i));
  cycle(all_accepted);
  EXPECT_EQ(bodies.size(), 20u);
  for (int i = 0; i < 5; ++i) queue_app_error("later " + std::to_string(i));
  // After 59 s the first twenty attempts still count and nothing is sent. At 60 s they have left
  // the window, so the five later reports bring the total to 25.
  clock.advance(59s);
  cycle(all_accepted);
  EXPECT_EQ(bodies.size(), 20u);
  clock.advance(1s);
  cycle(all_accepted);
  EXPECT_EQ(bodies.size(), 25u);
  EXPECT_TRUE(queued().empty());
}

TEST_F(ReportSenderTest, KeepsWhatGatheredOnAReportWhileItWasSent) {
  queue_app_error("same", 3);
  // Read before the upload, because the same report gathered during it changes the queued entry.
  const Json sent_last_at = queued()[0]["lastAt"];
  on_send = [&] {
    // Moves the time on so that the sent `lastAt` and the time of the new occurrence differ;
    // otherwise the `firstAt` check below could not tell them apart.
    clock.advance(1s);
    queue_app_error("same", 2);
    on_send = nullptr;
  };
  cycle({status(200)});
  const auto entries = queued();
  ASSERT_EQ(entries.size(), 1u);
  // Three were queued and sent, and two more came during the upload. Only the sent three are taken
  // off, and the rest stays under a new id.
  EXPECT_EQ(entries[0]["count"], 2);
  EXPECT_EQ(entries[0]["firstAt"], sent_last_at);
  EXPECT_NE(entries[0]["id"], bodies[0]["reportId"]);
}

TEST(ReportBody, HasOneShapeForAppErrorsAndOneForExits) {
  QueuedReport exit;
  exit.id = "short";
  exit.kind = "crashed";
  exit.exit_hex = "0xc0000005";
  exit.missing_file = "C:\\x\\hostfxr.dll";
  exit.retries = 14;
  exit.count = 0;
  exit.first_at = exit.last_at = "2026-05-27T10:00:00.000Z";
  const Json body = build_report_body("id-1", exit, {"kim", "dev 1"}, 1'780'000'000'000);
  // The id "short" is not passed on, while the 16-digit one below is. Out-of-range numbers are
  // clamped: 14 retries become 10 and a count of 0 becomes 1.
  EXPECT_EQ(body["reportId"], nullptr);
  EXPECT_EQ(body["exitHex"], "0xc0000005");
  EXPECT_EQ(body["missingFile"], "hostfxr.dll");
  EXPECT_EQ(body["retries"], 10);
  EXPECT_EQ(body["count"], 1);
  EXPECT_EQ(body["lastUser"], "kim");
  EXPECT_EQ(body["stderrFirstLine"], "");
  EXPECT_TRUE(body["logTail"].is_array());
  EXPECT_FALSE(body.contains("message") || body.contains("appErrorKind") || body.contains("context"));

  // Copied from the exit report with its exit code still set, so the null `exitHex` below comes
  // from the kind and not from a missing value.
  QueuedReport app = exit;
  app.kind = "app_error";
  app.id = "0123456789abcdef";
  app.app_error_kind = "ui_crash";
  app.last_device_id = "phone";
  const Json app_body = build_report_body("id-1", app, {"kim", "dev 1"}, 1'780'000'000'000);
  EXPECT_EQ(app_body["reportId"], "0123456789abcdef");
  EXPECT_EQ(app_body["exitHex"], nullptr);
  EXPECT_EQ(app_body["lastUser"], nullptr) << "the report's own identity wins, a missing half stays missing";
  EXPECT_EQ(app_body["lastDeviceId"], "phone");
  EXPECT_EQ(app_body["context"], nullptr);
  EXPECT_FALSE(app_body.contains("logTail"));
}

TEST(ReportBody, ShrinksBelowTheCapInAFixedOrder) {
  QueuedReport report;
  report.kind = "crashed";
  report.log_tail.assign(30, std::string(190, 'l') + " x");
  report.file_audit.assign(12, std::string(190, 'f') + " x");
  report.stderr_tail.assign(20, std::string(190, 's') + " x");
  Json body = build_report_body("i", report, {}, 0);
  // 30 lines of 1,500 bytes make 45,000, over the cap of 32,768, so log lines have to go while the
  // file audit can stay whole.
  for (auto& line : body["logTail"]) line = std::string(1500, 'L');
  const Json capped = Json::parse(capped_report_body(body));
  EXPECT_LE(to_json_text(capped).size(), report_body_max_bytes);
  EXPECT_LT(capped["logTail"].size(), 30u);
  EXPECT_GT(capped["logTail"].size(), 0u) << "the oldest lines went first, and only as many as needed";
  EXPECT_EQ(capped["fileAudit"].size(), 12u);

  // The audit alone is now 12 times 4,000, or 48,000 bytes. Dropping every log line is not enough,
  // so the audit shrinks too. `body` still has its full log, since the cap worked on a copy.
  for (auto& line : body["fileAudit"]) line = std::string(4000, 'F');
  const Json audit_cut = Json::parse(capped_report_body(body));
  EXPECT_TRUE(audit_cut["logTail"].empty());
  EXPECT_GE(audit_cut["fileAudit"].size(), 1u);
}

TEST(ReportSenderOverHttp, UploadsTheQueueToALoopbackServer) {
  FakeFiles files;
  files.put("/data/.keep", "");
  // The 202 is expected to clear the queue just as a 200 does.
  LoopbackHttpServer server([](const ServedRequest&) { return ServedResponse{.status = 202}; });
  const auto state = new_report_state("/data", server.origin(), files);
  ASSERT_TRUE(queue_reports(*state, Json::array({{{"kind", "ui_crash"}, {"message", "password=1234 failed"}}})));
  SenderPacing pacing;
  run_report_cycle(*state, pacing, [](const Url& base, std::string body) {
    return http_request(base, "POST", host_reports_path, std::move(body), 4096);
  });
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/api/client/host-reports");
  const Json body = Json::parse(requests[0].body);
  // The password was already replaced in the body that reached the server.
  EXPECT_EQ(body["message"], "password=[redacted] failed");
  EXPECT_EQ(body["installId"].get<std::string>().size(), 36u);
  EXPECT_EQ(body["installId"], files.content("/data/install-id"));
  EXPECT_EQ(files.content("/data/reports/pending.jsonl"), "");
}

}  // namespace
}  // namespace quorvane
