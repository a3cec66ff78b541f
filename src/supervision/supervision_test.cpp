#include <gtest/gtest.h>

#include "evolution/testing/fake_multiplay.h"
#include "live/vendor_records.h"
#include "platform/testing/fake_files.h"
#include "supervision/vendor_recovery.h"
#include "supervision/vendor_resume.h"
#include "supervision/webview_health.h"
#include "supervision/webview_recovery.h"

namespace quorvane {
namespace {

constexpr std::string_view good_reply =
    R"({"hidden":false,"videos":1,"playing":1,"paused":0,"error1":0,"error2":0,"error3":0,"error4":0,)"
    R"("frameCounters":1,"frames":10,"dropped":0,"width":640,"height":360,"sidebarHeight":0})";

class SupervisionTest : public InputFixture, public testing::Test {
 protected:
  SupervisionTest() { loop.set_unix_ms(1'800'000'000'000); }

  InputReports sink() const { return input.reports(); }
  WatchServices services() {
    return {.webview = webview,
            .health = health,
            .start_vendor_recovery =
                [this](std::string_view cause, Duration stall, std::uint32_t silent) {
                  recoveries.emplace_back(std::string(cause), stall, silent);
                },
            .on_process_failed = [this](std::string_view scope, ProcessFailure failure,
                                        Window&) { process_failures.emplace_back(std::string(scope), failure); }};
  }
  std::vector<std::string> probe_results() const {
    std::vector<std::string> results;
    for (const RecordedLine& line : lines) {
      if (line.event == "video_health" && field(line, "phase") == "probe") results.push_back(field(line, "result"));
    }
    return results;
  }

  FakeFiles files{loop};
  Health health{loop, sink()};
  std::vector<std::tuple<std::string, Duration, std::uint32_t>> recoveries;
  std::vector<std::pair<std::string, ProcessFailure>> process_failures;
};

TEST(HealthProbeTest, ValidatesAndClassifiesTheHeartbeat) {
  const auto with = [](std::string_view extra) {
    std::string text(good_reply);
    text.pop_back();
    return text + std::string(extra) + "}";
  };
  const std::string sample =
      R"({"id":1,"counters":true,"frames":10,"dropped":0,"frameDelta":0,"droppedDelta":0,"elapsedMs":5000,)"
      R"("width":640,"height":360,"paused":false,"ended":false,"readyState":4,"error":0,"visible":true,)"
      R"("hidden":false,"counterReset":false})";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {std::string(good_reply), "responsive"},
      {with(R"(,"samples":[)" + sample + "]"), "responsive_no_frame_progress"},
      {with(R"(,"samples":[)" + sample + "," + sample + "]"), "invalid"},
      {with(R"(,"extra":1)"), "invalid"},
      {R"({"hidden":false,"videos":0,"playing":0,"paused":0,"error1":0,"error2":0,"error3":0,"error4":0,)"
       R"("frameCounters":0,"frames":0,"dropped":0,"width":0,"height":0,"sidebarHeight":0})",
       "responsive_no_media"},
  };
  for (const auto& [reply, result] : cases) {
    const std::optional<HealthProbe> probe = read_health_probe(reply);
    EXPECT_EQ(probe ? std::string(classify_health_probe(*probe)) : "invalid", result) << reply;
  }
  EXPECT_EQ(next_probe_interval(5s, false), 10s);
  EXPECT_EQ(next_probe_interval(40s, false), 60s);
  EXPECT_EQ(next_probe_interval(60s, true), 5s);
}

TEST_F(SupervisionTest, AHungVendorPageIsRecoveredAfterTwoMinutesOfMissesAndALateAnswerFreesTheProbe) {
  window->page = [](const std::string&) -> std::optional<EvalResult> { return std::string(good_reply); };
  watch_webview(services(), window);
  loop.advance(5s);
  EXPECT_EQ(probe_results(), std::vector<std::string>{"responsive"});

  window->page = [](const std::string&) -> std::optional<EvalResult> { return std::nullopt; };
  loop.advance(5s + 1500ms);
  EXPECT_EQ(probe_results().back(), "callback_timeout");
  // Misses at about 11.5, 31.5, 71.5 and 131.5 s after the first: the fifth has stalled for two minutes.
  loop.advance(70s);
  EXPECT_EQ(probe_results().back(), "previous_callback_pending");
  EXPECT_TRUE(recoveries.empty());
  loop.advance(60s);
  ASSERT_EQ(recoveries.size(), 1u);
  EXPECT_EQ(std::get<0>(recoveries[0]), "no_answer");
  EXPECT_EQ(std::get<2>(recoveries[0]), 5u);

  // The page answers at last: the slot is free, and the next probe reaches the page again.
  window->answer_late(std::string(good_reply));
  window->page = [](const std::string&) -> std::optional<EvalResult> { return std::string(good_reply); };
  loop.advance(61s);
  EXPECT_EQ(probe_results().back(), "responsive");
}

TEST_F(SupervisionTest, EventsOfAnOlderVendorWindowStaySilent) {
  watch_webview(services(), window);
  const std::shared_ptr<FakeWindow> old = window;
  window->close();
  loop.run_until_idle();
  const std::shared_ptr<FakeWindow> reopened = webview.add_window(window_label::vendor, "https://a.test/");
  watch_webview(services(), reopened);
  EXPECT_EQ(health.generation_of("vendor"), 2u);
  old->on_process_failed.notify(ProcessFailure::renderer_exited);
  EXPECT_TRUE(process_failures.empty());
  reopened->on_process_failed.notify(ProcessFailure::renderer_exited);
  EXPECT_EQ(process_failures.size(), 1u);
  // The lobby is never watched.
  watch_webview(services(), webview.add_window(window_label::lobby, "https://a.test/"));
  EXPECT_EQ(health.generation_of("vendor"), 2u);
}

TEST_F(SupervisionTest, AWatchFirstRecordsTheMeasuredViewportThenTheRuntimeThenItsObservers) {
  window->shape.inner_size = {1440, 960};
  watch_webview(services(), window);
  loop.run_until_idle();
  std::vector<std::string> written;
  for (const RecordedLine& line : lines) {
    if (line.event == "video_health") written.push_back(field(line, "phase") + "/" + field(line, "result"));
  }
  EXPECT_EQ(written, (std::vector<std::string>{"viewport/created", "runtime/installed", "observer/installed"}));
  EXPECT_EQ(field(lines.front(), "width"), "1440");
  EXPECT_EQ(field(lines.front(), "height"), "960");
  EXPECT_EQ(field(lines.front(), "generation"), "1");
  EXPECT_EQ(field(lines[1], "browserVersion"), "156.0.1.2");
}

TEST_F(SupervisionTest, SuppressesRepeatsOfTheSameResult) {
  for (int i = 0; i < 4; ++i) {
    health.log_video_health("main", "probe", "responsive", {});
    loop.advance(5s);
  }
  health.log_video_health("main", "probe", "callback_timeout", {});
  EXPECT_EQ(lines.size(), 2U) << "the caller does not wait for the disk: the pool writes the line";
  loop.run_until_idle();
  std::vector<std::string> written;
  for (const RecordedLine& line : lines) written.push_back(field(line, "result") + "/" + field(line, "suppressed"));
  EXPECT_EQ(written, (std::vector<std::string>{"responsive/0", "responsive/2", "callback_timeout/0"}));
}

TEST(RelaunchScriptTest, KeepsAKoreanPathWithPercentAndAmpersandWhole) {
  const std::string script = build_relaunch_script(R"(\\?\C:\사용자\홍길동\50% & co\Quorvane.exe)", 2);
  EXPECT_EQ(script,
            "@echo off\r\nchcp 65001 >nul\r\ntimeout /t 3 /nobreak >nul\r\n"
            "start \"\" \"C:\\사용자\\홍길동\\50%% & co\\Quorvane.exe\"\r\n");
  EXPECT_NE(build_relaunch_script("a.exe", 600).find("ping -n 601 127.0.0.1 >nul\r\n"), std::string::npos);
}

TEST_F(SupervisionTest, TheRelaunchScriptIsWrittenBesideTheDataAndAFailedWriteNamesItsStage) {
  ASSERT_TRUE(files.create_directories("/data"));
  const auto written = write_relaunch_script(files, "/data", "/opt/50% & co/quorvane", 4);
  ASSERT_TRUE(written);
  EXPECT_EQ(*written, Path("/data/relaunch.cmd"));
  EXPECT_EQ(files.read("/data/relaunch.cmd", 4096).value(), build_relaunch_script("/opt/50% & co/quorvane", 4));
  const auto refused = write_relaunch_script(files, "/missing", "/opt/quorvane", 4);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().first, "write_script");
}

class WebviewRecoveryTest : public SupervisionTest {
 protected:
  WebviewRecoveryServices recovery_services() {
    return {.loop = loop,
            .files = files,
            .data_dir = "/data",
            .reports = sink(),
            .report_repeated_crash = [this](std::string_view, std::uint32_t limit, Json) { repeated.push_back(limit); },
            .start_relaunch = [this](Duration delay) -> Result<void, std::pair<std::string, IoError>> {
              relaunches.push_back(delay);
              return {};
            },
            .release_single_instance = [this] { ++released; },
            .request_exit = [this](int code) { exits.push_back(code); },
            .main_window = [this] { return main; }};
  }

  std::shared_ptr<FakeWindow> main = webview.add_window(window_label::main, "http://quorvane.localhost/index.html");
  std::vector<std::uint32_t> repeated;
  std::vector<Duration> relaunches;
  int released = 0;
  std::vector<int> exits;
};

TEST_F(WebviewRecoveryTest, ReloadsTheMainPageWithinTheLimitAndThenWaits) {
  files.put("/data/webview-restarts.json", "[]");
  WebviewRecovery recovery(recovery_services());
  const std::int64_t now = loop.unix_seconds();
  files.put("/data/webview-restarts.json", fmt::format("[{},{},{}]", now - 500, now - 300, now - 100));
  recovery.on_process_failed("main", ProcessFailure::renderer_exited, *main, 60, {});
  EXPECT_EQ(main->reloads, 0);
  EXPECT_TRUE(recovery.slow_reload_pending());
  EXPECT_EQ(repeated, std::vector<std::uint32_t>{3});
  const RecordedLine* slow = last_line("webview_recovery", "result", "slow_reload");
  ASSERT_NE(slow, nullptr);
  EXPECT_EQ(field(*slow, "waitS"), "500");
  EXPECT_EQ(field(*slow, "recent"), "4");
  // A second exit while the reload waits changes nothing.
  recovery.on_process_failed("main", ProcessFailure::renderer_exited, *main, 61, {});
  EXPECT_EQ(*files.content("/data/webview-restarts.json"),
            fmt::format("[{},{},{},{}]", now - 500, now - 300, now - 100, now + 500));
  loop.advance(500s);
  EXPECT_EQ(main->reloads, 1);
  EXPECT_NE(last_line("webview_recovery", "result", "slow_reload_done"), nullptr);

  files.put("/data/webview-restarts.json", "[]");
  recovery.on_process_failed("main", ProcessFailure::renderer_exited, *main, 70, {});
  EXPECT_EQ(main->reloads, 2);
  EXPECT_EQ(reports.back()["message"], "앱 화면이 꺼짐(메모리 부족 등) · 화면을 다시 읽음");
}

TEST_F(WebviewRecoveryTest, TheBrowsersEndRelaunchesOnceAndAVendorCrashStartsItsRecovery) {
  WebviewRecovery recovery(recovery_services());
  recovery.on_process_failed("main", ProcessFailure::browser_exited, *main, 10, {});
  recovery.on_process_failed("main", ProcessFailure::browser_exited, *main, 10, {});
  EXPECT_EQ(relaunches, std::vector<Duration>{3s});
  EXPECT_EQ(released, 1);
  EXPECT_EQ(exits, std::vector<int>{0});
  std::vector<std::string> started;
  const auto start = [&](std::string_view cause) { started.emplace_back(cause); };
  recovery.on_process_failed("vendor", ProcessFailure::gpu_exited, *window, 10, start);
  recovery.on_process_failed("vendor", ProcessFailure::renderer_exited, *window, 10, start);
  EXPECT_EQ(started, std::vector<std::string>{"renderer_exited"});
}

class VendorRecoveryTest : public SupervisionTest {
 protected:
  VendorRecoveryServices recovery_services() {
    return {.loop = loop,
            .files = files,
            .data_dir = "/data",
            .reports = sink(),
            .webview = webview,
            .live = live,
            .input = input,
            .reopen = [this](const Url& target) -> Task<Result<>> {
              reopened.push_back(target.text());
              webview.add_window(window_label::vendor, target.text());
              co_return Result<>();
            }};
  }
  std::vector<std::string> reopened;
};

TEST_F(VendorRecoveryTest, ReopensTheSamePageDroppingTheSessionAndHoldsBackBeyondTheLimit) {
  files.put("/data/vendor-recoveries.json", "[]");
  live.mark_opening();
  live.mark_open();
  const std::uint64_t epoch = *live.vendor_window_epoch();
  VendorRecovery recovery(recovery_services());
  recovery.start_vendor_recovery("no_answer", 130s, 5);
  recovery.start_vendor_recovery("no_answer", 135s, 6);
  loop.advance(1s);
  EXPECT_EQ(reopened,
            std::vector<std::string>{"https://babylon.evo-games.test/frontend/evo/r2/#app=baccarat.multiplay"});
  EXPECT_FALSE(live.state().vendor_open);
  EXPECT_NE(live.state().window_epoch, epoch);
  EXPECT_FALSE(recovery.running());
  EXPECT_EQ(reports.back()["message"], "업체 창 다시 열기 결과 · reopened");

  const std::int64_t now = loop.unix_seconds();
  files.put("/data/vendor-recoveries.json", fmt::format("[{},{},{}]", now - 800, now - 700, now - 590));
  recovery.start_vendor_recovery("renderer_exited", 0s, 0);
  loop.advance(1s);
  const auto slow = std::ranges::find_if(lines, [&](const RecordedLine& line) {
    return line.event == "vendor_recovery" && field(line, "result") == "slow" && !field(line, "waitS").empty();
  });
  ASSERT_NE(slow, lines.end());
  EXPECT_EQ(field(*slow, "waitS"), "60");
  EXPECT_EQ(reopened.size(), 1u);
  // The gate drops triggers until the wait is over.
  const std::size_t logged = lines.size();
  recovery.start_vendor_recovery("renderer_exited", 0s, 0);
  loop.advance(1s);
  EXPECT_EQ(lines.size(), logged);
}

TEST_F(VendorRecoveryTest, NamesEachCauseInTheReopenReportAndCountsAnAttemptWithNowhereToGo) {
  const std::vector<std::pair<std::string, std::string>> causes = {
      {"renderer_unresponsive", "업체 창이 응답 없음(WebView2 알림)"},
      {"renderer_exited", "업체 창 화면 엔진이 꺼짐"},
      {"no_answer", "업체 창이 응답 없음(점검 무응답)"},
      {"gpu_lost", "업체 창 고장(gpu_lost)"},
  };
  VendorRecovery recovery(recovery_services());
  for (const auto& [cause, text] : causes) {
    files.put("/data/vendor-recoveries.json", "[]");
    reports.clear();
    recovery.start_vendor_recovery(cause, 0s, 0);
    loop.advance(1s);
    ASSERT_EQ(reports.size(), 2u) << cause;
    EXPECT_EQ(reports[0]["message"], text + " · 프로그램이 같은 화면으로 다시 엶");
    EXPECT_EQ(reports[1]["message"], "업체 창 다시 열기 결과 · reopened");
  }

  // A page off https, and no address that the operator opened: the window stays, and the attempt counts all the same.
  set_last_vendor_origin("");
  files.put("/data/vendor-recoveries.json", "[]");
  reports.clear();
  webview.window(window_label::vendor)->address = Url::parse("http://babylon.evo-games.test/lobby");
  recovery.start_vendor_recovery("no_answer", 0s, 0);
  loop.advance(1s);
  EXPECT_EQ(reopened.size(), causes.size());
  EXPECT_NE(webview.find_window(window_label::vendor), nullptr);
  EXPECT_EQ(reports.back()["context"]["result"], "no_target");
  EXPECT_EQ(*files.content("/data/vendor-recoveries.json"), fmt::format("[{}]", loop.unix_seconds() - 1));
}

TEST_F(VendorRecoveryTest, TheHangTestSaysWhetherThePageWasHandedTheLoop) {
  for (const bool refused : {false, true}) {
    VendorRecovery recovery(recovery_services());
    window->hand_over_refusal = refused ? std::optional<std::string>("too many commands in flight") : std::nullopt;
    loop.spawn(recovery.vendor_hang_test_task());
    loop.advance(46s);
    const RecordedLine* injected = last_line("vendor_recovery", "test", "hang_injected");
    ASSERT_NE(injected, nullptr);
    EXPECT_EQ(field(*injected, "ok"), refused ? "false" : "true");
  }
  EXPECT_EQ(std::ranges::count(window->scripts, "setTimeout(function(){for(;;){}},50)"), 1);
}

TEST_F(SupervisionTest, ResumesTheRememberedRoomOnlyForTheSameSiteAndOnlyOnce) {
  const std::int64_t now = loop.unix_seconds();
  const std::string game = "https://babylon.evo-games.test/frontend/evo/r2/#app=baccarat.multiplay";
  files.put("/data/vendor-resume.json",
            fmt::format(R"({{"site":"https://www.casino-practice.test","game":"{}","at":{}}})", game, now - 60));
  const auto decide = [&](std::string_view given) {
    VendorResume resume(
        {.loop = loop, .files = files, .data_dir = "/data", .reports = sink(), .webview = webview, .live = live});
    const std::optional<Url> target = resume.decide(*Url::parse(given));
    const std::optional<Url> again = resume.decide(*Url::parse(given));
    EXPECT_FALSE(again);
    loop.advance(200s);
    return target ? target->text() : "-";
  };
  EXPECT_EQ(decide("https://www.casino-practice.test:8443/lobby"), "-");
  EXPECT_EQ(steps("vendor_resume"), std::vector<std::string>{"skip:"});
  EXPECT_EQ(decide("https://www.casino-practice.test/lobby?token=1"), game);
  // No feed came and the window stays on the room: back to the site's first page after 150 s.
  EXPECT_EQ(field(lines.back(), "cause"), "no_rooms");
  EXPECT_FALSE(files.content("/data/vendor-resume.json"));
  EXPECT_EQ(window->address->text(), "https://www.casino-practice.test/lobby?token=1");
}

TEST_F(SupervisionTest, ARememberedPageThatShowsItIsExpiredIsNotKeptThoughItsRoomsStillPublish) {
  const std::string game = "https://babylon.evo-games.test/frontend/evo/r2/#app=baccarat.multiplay";
  files.put("/data/vendor-resume.json",
            fmt::format(R"({{"site":"https://www.casino-practice.test","game":"{}","at":{}}})", game,
                        loop.unix_seconds() - 60));
  VendorResume resume(
      {.loop = loop, .files = files, .data_dir = "/data", .reports = sink(), .webview = webview, .live = live});
  ASSERT_EQ(resume.decide(*Url::parse("https://www.casino-practice.test/lobby"))->text(), game);
  page.upkeep = R"({"expired":true})";
  loop.advance(1s);
  live.state().last_evolution_feed = loop.now();
  loop.advance(2s);
  EXPECT_EQ(steps("vendor_resume"), (std::vector<std::string>{"open:", "fallback:"}));
  const RecordedLine* fallback = last_line("vendor_resume", "step", "fallback");
  ASSERT_NE(fallback, nullptr);
  EXPECT_EQ(field(*fallback, "cause"), "expired");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0]["kind"], "evo_session_expired");
  EXPECT_FALSE(files.content("/data/vendor-resume.json"));
  EXPECT_EQ(window->address->text(), "https://www.casino-practice.test/lobby");
}

}  // namespace
}  // namespace quorvane
