#include <gtest/gtest.h>

#include "evolution/testing/fake_multiplay.h"
#include "live/vendor_records.h"
#include "supervision/vendor_lobby.h"
#include "supervision/vendor_parked.h"
#include "supervision/vendor_watch.h"
#include "supervision/webview_priority.h"

namespace quorvane {
namespace {

constexpr std::string_view site_page = "https://www.casino-practice.test/checking";

std::string look(std::string_view ready, std::string_view text, std::uint32_t len,
                 std::string_view host = "www.x.test") {
  return Json{{"host", host}, {"text", text}, {"ready", ready}, {"title", "t"}, {"len", len}, {"frames", 0}}.dump();
}

class WatchersTest : public InputFixture, public testing::Test {
 protected:
  WatchersTest() {
    window->address = Url::parse(site_page);
    replace_vendor_site_record({});
  }
  ~WatchersTest() override { replace_vendor_site_record({}); }

  InputReports sink() const { return input.reports(); }
  std::vector<std::string> events(std::string_view event, std::string_view key) const {
    std::vector<std::string> found;
    for (const RecordedLine& line : lines) {
      if (line.event == event) found.push_back(field(line, key));
    }
    return found;
  }
  // Answers the page-text probe with `reply` (a JSON text, sent inside a JSON string as the page does).
  void page_shows(std::string reply) {
    window->page = [reply](const std::string&) -> std::optional<EvalResult> { return Json(reply).dump(); };
  }
};

TEST(VendorLookTest, TellsAStuckPageFromOneThatMovedOn) {
  const auto read = [](const std::string& reply) { return **decode_vendor_look(Json(reply).dump()); };
  struct Case {
    std::string first;
    std::string second;
    bool stuck;
  };
  const std::vector<Case> cases = {
      {look("interactive", "a", 500), look("interactive", "b", 600), true},
      {look("complete", "Please Wait · 잠시", 115), look("complete", "Please Wait · 잠시", 115), true},
      {look("complete", "접속 확인 중입니다", 40), look("complete", "접속 확인 중입니다", 40), true},
      {look("complete", "Please Wait", 121), look("complete", "Please Wait", 121), false},
      {look("complete", "loading #", 20), look("complete", "loading", 20), false},
      {look("complete", "환영합니다", 20), look("complete", "환영합니다", 20), false},
  };
  for (const Case& each : cases) EXPECT_EQ(looks_stuck(read(each.first), read(each.second)), each.stuck) << each.second;
  EXPECT_FALSE(decode_vendor_look("\"null\"")->has_value());
  EXPECT_FALSE(decode_vendor_look(R"({"host":"a","host":"b"})").has_value());
  EXPECT_EQ((*decode_vendor_look(R"({"ready":"complete","extra":1})"))->ready, "complete");
}

TEST_F(WatchersTest, AStuckSitePageIsReportedOnceNinetySecondsAfterItsNavigation) {
  page_shows(look("complete", "Loading 계좌 # 잔액 1,250,000 kimcs77님", 40, "www.casino-practice.test"));
  const std::uint64_t generation = next_vendor_watch_generation();
  loop.spawn(
      vendor_watch_task({.loop = loop, .webview = webview, .hosts = live.hosts(), .reports = sink()}, generation));
  loop.advance(89s);
  EXPECT_TRUE(reports.empty());
  loop.advance(2s);
  ASSERT_EQ(report_texts.size(), 1u);
  // In the order of the report and of the reading; the probe has masked the runs of four or more digits, and the rest
  // reaches the report as the page shows it.
  EXPECT_EQ(report_texts[0],
            R"({"kind":"vendor_page_stuck","message":"업체 화면이 90초째 그대로","count":1,"context":{)"
            R"("host":"www.casino-practice.test","ready":"complete","title":"t",)"
            R"("text":"Loading 계좌 # 잔액 1,250,000 kimcs77님","len":40,"frames":0,"waitedMs":90000}})");
  EXPECT_EQ(events("vendor_page", "event"), std::vector<std::string>{"stuck"});
}

TEST_F(WatchersTest, ANewerNavigationOrAnEvolutionPageEndsTheWatchWithoutAReport) {
  page_shows(look("loading", "", 0, "www.casino-practice.test"));
  const VendorWatchServices services{.loop = loop, .webview = webview, .hosts = live.hosts(), .reports = sink()};
  loop.spawn(vendor_watch_task(services, next_vendor_watch_generation()));
  loop.advance(60s);
  const std::uint64_t newer = next_vendor_watch_generation();
  loop.advance(40s);
  EXPECT_TRUE(reports.empty());
  window->address = Url::parse("https://babylon.evo-games.test/frontend/evo/r2/");
  loop.spawn(vendor_watch_task(services, newer));
  loop.advance(100s);
  EXPECT_TRUE(reports.empty());
  EXPECT_TRUE(failures.empty());
}

TEST_F(WatchersTest, APageThatWentToAnotherHostOrHasNoneIsNotReported) {
  // Still loading at both readings, which alone would be stuck, but the host is not that of the first reading.
  const std::vector<std::pair<std::string, std::string>> cases = {{"www.casino-practice.test", "login.casino.test"},
                                                                  {"", ""}};
  for (const auto& [first, second] : cases) {
    std::vector<std::string> replies = {Json(look("loading", "", 0, first)).dump(),
                                        Json(look("loading", "", 0, second)).dump()};
    window->page = [replies, at = std::size_t{0}](const std::string&) mutable -> std::optional<EvalResult> {
      return replies[std::min(at++, replies.size() - 1)];
    };
    loop.spawn(vendor_watch_task({.loop = loop, .webview = webview, .hosts = live.hosts(), .reports = sink()},
                                 next_vendor_watch_generation()));
    loop.advance(100s);
    EXPECT_TRUE(reports.empty()) << second;
    EXPECT_TRUE(events("vendor_page", "event").empty()) << second;
  }
}

TEST_F(WatchersTest, AnUnreadableLookIsAFailureEventAndNoReading) {
  window->page = [](const std::string&) -> std::optional<EvalResult> { return "[1,2]"; };
  const std::uint64_t generation = next_vendor_watch_generation();
  loop.spawn(
      vendor_watch_task({.loop = loop, .webview = webview, .hosts = live.hosts(), .reports = sink()}, generation));
  loop.advance(50s);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].stage, "look");
  EXPECT_EQ(failures[0].reason, "decode");
}

TEST_F(WatchersTest, AParkedWindowIsReportedAfterTenMinutesThenEveryHalfHourAndItsReturnIsLogged) {
  live.state().vendor_open = true;
  live.state().opened_at = loop.now();
  replace_vendor_site_record({.site_address = "https://www.casino-practice.test/", .site_key = "casino-practice.test"});
  (void)claim_lobby_start("casino-practice.test", loop.now());
  (void)claim_lobby_start("casino-practice.test", loop.now() + 3s);
  VendorParkedWatcher watcher({.loop = loop, .webview = webview, .live = live, .reports = sink()});
  loop.spawn(watcher.run());
  loop.advance(599s);
  EXPECT_TRUE(reports.empty());
  loop.advance(61s);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(
      report_texts[0],
      R"({"kind":"vendor_parked","message":"업체 창이 10분째 게임 밖(사이트 첫 화면 등) · 사람이 )"
      R"(다시 들어가야 함","count":1,"context":{"host":"www.casino-practice.test","minutes":10,"lobby":"none 2회 9분"}})");
  loop.advance(28min);
  EXPECT_EQ(reports.size(), 1u);
  loop.advance(2min);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[1]["context"]["minutes"], 40);
  window->address = Url::parse("https://babylon.evo-games.test/frontend/evo/r2/");
  loop.advance(60s);
  EXPECT_EQ(events("vendor_parked", "state"), (std::vector<std::string>{"parked", "parked", "back"}));
  EXPECT_EQ(field(lines.back(), "minutes"), "42");
  EXPECT_EQ(field(lines.back(), "open"), "true");
}

TEST_F(WatchersTest, TableDataKeepsAWindowOutsideTheGameFromCountingAsParked) {
  live.state().vendor_open = true;
  live.state().opened_at = loop.now();
  VendorParkedWatcher watcher({.loop = loop, .webview = webview, .live = live, .reports = sink()});
  for (int minute = 0; minute < 30; ++minute) {
    live.state().last_table_feed = loop.now();
    loop.advance(60s);
    watcher.check();
  }
  EXPECT_TRUE(reports.empty());
  live.state().last_table_feed.reset();
  loop.advance(11min);
  watcher.check();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0]["context"]["lobby"], "off");
}

TEST_F(WatchersTest, TheLobbyOpensBesideTheVendorWindowReloadsAtTheSiteAndCloses) {
  VendorLobby lobby({.loop = loop, .webview = webview, .reports = sink()});
  lobby.start("https://www.casino-practice.test/");
  lobby.start("https://www.casino-practice.test/");
  loop.run_until_idle();
  const std::shared_ptr<FakeWindow> opened = webview.window(window_label::lobby);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->options.title, "업체 로비 유지 — Quorvane");
  EXPECT_EQ(opened->options.focus, InitialFocus::left);
  EXPECT_EQ(opened->options.inner_size, (Size{1024, 720}));
  EXPECT_FALSE(opened->options.allow_navigation(*Url::parse("http://www.casino-practice.test/")));
  EXPECT_TRUE(opened->options.allow_navigation(*Url::parse("https://www.casino-practice.test/x")));
  lobby.start("https://www.casino-practice.test/");
  loop.run_until_idle();
  lobby.close("vendor_closed");
  loop.run_until_idle();
  lobby.close("vendor_closed");
  EXPECT_FALSE(webview.window(window_label::lobby));
  EXPECT_EQ(events("vendor_lobby", "event"), (std::vector<std::string>{"open", "reload", "close"}));
  window->close();
  loop.run_until_idle();
  lobby.start("https://www.casino-practice.test/");
  loop.run_until_idle();
  EXPECT_FALSE(webview.window(window_label::lobby));
}

TEST_F(WatchersTest, ThePriorityLineSaysWhatWasAppliedAndIsNotRepeatedWhileNothingChanges) {
  webview.processes = {10, 11, 12};
  std::vector<ProcessId> raised;
  WebviewPriority priority({.loop = loop, .webview = webview, .reports = sink(), .raise = [&](ProcessId id) {
                              raised.push_back(id);
                              return ProcessPriority{.applied = id != 12, .throttling_off = false};
                            }});
  priority.watch(window);
  loop.run_until_idle();
  loop.advance(30s);
  ASSERT_EQ(events("performance", "applied"), std::vector<std::string>{"2"});
  EXPECT_EQ(field(lines.back(), "processes"), "3");
  EXPECT_EQ(field(lines.back(), "qos"), "0");
  webview.processes.push_back(13);
  loop.advance(5s);
  EXPECT_EQ(events("performance", "applied"), (std::vector<std::string>{"2", "3"}));
  loop.advance(600s);
  EXPECT_EQ(events("performance", "applied").size(), 3u);
  // A new document may bring a new renderer: the processes are looked at again without waiting for the next tick.
  webview.processes.push_back(14);
  window->on_navigation_completed.notify({});
  loop.run_until_idle();
  EXPECT_EQ(events("performance", "applied").back(), "4");
  window->close();
  loop.advance(10s);
  const std::size_t after_close = raised.size();
  loop.advance(60s);
  EXPECT_EQ(raised.size(), after_close);
}

}  // namespace
}  // namespace quorvane
