#include "vendor_window/vendor_window.h"

#include <gtest/gtest.h>

#include "live/testing/live_fixture.h"
#include "live/vendor_records.h"
#include "scripts/vendor/evolution_page.h"
#include "scripts/vendor/feed.h"
#include "scripts/vendor/order_relay.h"
#include "scripts/vendor/video.h"

namespace quorvane {
namespace {

class VendorWindowTest : public LiveFixture, public testing::Test {
 protected:
  VendorHooks recorded_hooks() {
    VendorHooks hooks;
    hooks.on_opened = [this](const std::shared_ptr<Window>&) { ++opened; };
    hooks.on_navigated = [this](const std::shared_ptr<Window>&, std::uint64_t generation) {
      watches.push_back(generation);
    };
    hooks.stop_video_streams = [this] { ++video_stops; };
    hooks.start_lobby = [this](const std::string& site) { lobbies.push_back(site); };
    hooks.close_lobby = [this](std::string_view why) { lobby_closes.emplace_back(why); };
    hooks.report = [this](std::string_view kind, std::string_view message, const Json& context) {
      reports.push_back({{"kind", kind}, {"message", message}, {"context", context}});
    };
    return hooks;
  }

  Result<> open(std::string_view url) {
    Result<> outcome = loop.run(vendor.open(Json(url), channel));
    loop.run_until_idle();
    return outcome;
  }
  std::shared_ptr<FakeWindow> window() const { return webview.window(window_label::vendor); }
  std::vector<std::string> states() const {
    std::vector<std::string> seen;
    for (const Json& message : channel->messages) {
      if (message["type"] == "state") seen.push_back(message["state"].get<std::string>());
    }
    return seen;
  }

  FakeWebview webview{loop};
  DemoInput demo{loop, test_vendor_hosts(), {}};
  VendorWindow vendor{loop, webview, live, demo, recorded_hooks()};
  int opened = 0;
  int video_stops = 0;
  std::vector<std::uint64_t> watches;
  std::vector<std::string> lobbies;
  std::vector<std::string> lobby_closes;
  std::vector<Json> reports;
};

TEST_F(VendorWindowTest, RefusesAddressesBeforeTouchingAnything) {
  for (const std::string_view refused :
       {"http://casino.test/", "https://user:pw@casino.test/", "https://:pw@casino.test/", "casino.test", ""}) {
    EXPECT_EQ(outcome(loop.run(vendor.open(Json(refused), channel))), vendor_error::invalid_url) << refused;
  }
  EXPECT_EQ(outcome(loop.run(vendor.open(Json(5), channel))), vendor_error::invalid_url);
  const std::string long_address = "https://casino.test/" + std::string(VendorWindow::address_max_bytes, 'a');
  EXPECT_EQ(outcome(loop.run(vendor.open(Json(long_address), channel))), vendor_error::invalid_url);
  EXPECT_FALSE(window());
  EXPECT_FALSE(live.state().channel);
  EXPECT_EQ(live.state().window_epoch, 0);
}

TEST_F(VendorWindowTest, OpensTheWindowWithItsScriptsInEveryFrame) {
  ASSERT_EQ(outcome(open("https://www.casino.test/lobby")), "ok");
  const auto shown = window();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->address, Url::parse("https://www.casino.test/lobby"));
  ASSERT_EQ(shown->options.scripts.size(), 4);
  EXPECT_EQ(shown->options.scripts[0].text, scripts::vendor::feed);
  EXPECT_EQ(shown->options.scripts[1].text, scripts::vendor::evolution_page);
  EXPECT_EQ(shown->options.scripts[2].text, scripts::vendor::order_relay);
  EXPECT_EQ(shown->options.scripts[0].frames, Frames::all);
  EXPECT_EQ(shown->options.scripts[1].frames, Frames::all);
  // The order relay lives in the top frame only.
  EXPECT_EQ(shown->options.scripts[2].frames, Frames::top);
  EXPECT_EQ(shown->options.scripts[3].text, scripts::vendor::video);
  EXPECT_EQ(shown->options.scripts[3].frames, Frames::all);
  EXPECT_EQ(shown->options.minimum_inner_size, VendorWindow::minimum_inner_size);
  EXPECT_EQ(states(), (std::vector<std::string>{"opening", "open", "navigated"}));
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(watches.size(), 1);
  EXPECT_EQ(lobby_closes, std::vector<std::string>{"site_changed"});
  EXPECT_EQ(last_vendor_origin(), "https://www.casino.test");
  EXPECT_EQ(vendor_site_record().site_key, "casino.test");
  EXPECT_TRUE(live.vendor_window_epoch());
}

TEST_F(VendorWindowTest, EachAcceptedNavigationMovesTheEpochAndDropsTheArming) {
  ASSERT_EQ(outcome(open("https://evo-games.test/frontend/evo/r1/#app=baccarat.multiplay")), "ok");
  EXPECT_EQ(expected_vendor_url()->address, "https://evo-games.test/frontend/evo/r1/#app=baccarat.multiplay");
  const std::uint64_t epoch = *live.vendor_window_epoch();
  live.state().arming = Arming{};
  const std::uint64_t generation = live.state().generation;
  const std::uint64_t demo_generation = demo.generation();

  ASSERT_TRUE(window()->navigate(Url::parse("https://evo-games.test/frontend/evo/r2/").value()));
  loop.run_until_idle();
  EXPECT_FALSE(live.state().arming);
  EXPECT_GT(live.state().generation, generation);
  EXPECT_GT(*live.vendor_window_epoch(), epoch);
  EXPECT_GT(demo.generation(), demo_generation);
  EXPECT_EQ(watches.size(), 2);
  EXPECT_GT(watches[1], watches[0]);
  EXPECT_EQ(video_stops, 2);
}

TEST_F(VendorWindowTest, BlocksDocumentsThatAreNotHttps) {
  ASSERT_EQ(outcome(open("https://casino.test/")), "ok");
  const std::uint64_t epoch = live.state().window_epoch;
  live.state().arming = Arming{};
  ASSERT_TRUE(window()->navigate(Url::parse("http://casino.test/plain").value()));
  loop.run_until_idle();
  EXPECT_EQ(window()->address, Url::parse("https://casino.test/"));
  EXPECT_EQ(live.state().window_epoch, epoch);
  EXPECT_TRUE(live.state().arming);
  EXPECT_EQ(failures.back(),
            (RecordedFailure{"vendor_page", "navigation", "blocked", {{"scheme", "http"}, {"host", "casino.test"}}}));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0]["kind"], "vendor_nav_blocked");
  EXPECT_EQ(reports[0]["context"], (Json{{"host", "casino.test"}, {"scheme", "http"}}));
}

TEST_F(VendorWindowTest, StartsTheLobbyForPagesOfTheSiteOnly) {
  ASSERT_EQ(outcome(open("https://casino.test/")), "ok");
  EXPECT_EQ(lobbies, std::vector<std::string>{"https://casino.test/"});
  loop.advance(1s);
  ASSERT_TRUE(window()->navigate(Url::parse("https://m.casino.test/a").value()));
  loop.run_until_idle();
  EXPECT_EQ(lobbies.size(), 1) << "a second start within 2 s";
  loop.advance(2s);
  ASSERT_TRUE(window()->navigate(Url::parse("https://evo-games.test/frontend/evo/r1/").value()));
  ASSERT_TRUE(window()->navigate(Url::parse("https://other.test/").value()));
  loop.run_until_idle();
  EXPECT_EQ(lobbies.size(), 1) << "a game page and another site";
  ASSERT_TRUE(window()->navigate(Url::parse("https://casino.test/b").value()));
  loop.run_until_idle();
  EXPECT_EQ(lobbies.size(), 2);
}

TEST_F(VendorWindowTest, APopupDropsTheArmingAndOpensInTheWindow) {
  ASSERT_EQ(outcome(open("https://casino.test/")), "ok");
  live.state().arming = Arming{};
  window()->options.on_new_window_refused(Url::parse("https://evo-games.test/frontend/evo/r1/").value());
  EXPECT_FALSE(live.state().arming);
  loop.run_until_idle();
  EXPECT_EQ(window()->address, Url::parse("https://evo-games.test/frontend/evo/r1/"));

  window()->options.on_new_window_refused(Url::parse("http://ads.test/").value());
  loop.run_until_idle();
  EXPECT_EQ(window()->address, Url::parse("https://evo-games.test/frontend/evo/r1/"));
}

TEST_F(VendorWindowTest, ClosingSavesTheGeometryAndTellsTheInterface) {
  ASSERT_EQ(outcome(open("https://casino.test/")), "ok");
  window()->shape = {.position = {40, 50}, .outer_size = {1300, 900}, .inner_size = {1280, 860}};
  live.state().arming = Arming{};
  vendor.close();
  loop.run_until_idle();
  EXPECT_FALSE(window());
  EXPECT_FALSE(live.state().arming);
  EXPECT_EQ(live.vendor_window_epoch(), std::nullopt);
  EXPECT_EQ(channel->messages.back(), (Json{{"type", "state"}, {"state", "closed"}, {"reason", "requested"}}));
  EXPECT_EQ(lobby_closes.back(), "vendor_closed");

  ASSERT_EQ(outcome(open("https://casino.test/")), "ok");
  EXPECT_EQ(window()->options.position, (Position{40, 50}));
  EXPECT_EQ(window()->options.inner_size, (Size{1280, 860}));

  window()->close();
  loop.run_until_idle();
  EXPECT_EQ(channel->messages.back(), (Json{{"type", "state"}, {"state", "closed"}, {"reason", "window_closed"}}));
}

TEST_F(VendorWindowTest, AnOpenWindowIsSentToTheNewAddressWithTheNewChannel) {
  ASSERT_EQ(outcome(open("https://casino.test/")), "ok");
  const auto first = window();
  const auto first_channel = channel;
  channel = std::make_shared<FakeChannel>();
  ASSERT_EQ(outcome(open("https://casino.test/games")), "ok");
  EXPECT_EQ(window(), first);
  EXPECT_EQ(first->address, Url::parse("https://casino.test/games"));
  EXPECT_EQ(states(), (std::vector<std::string>{"opening", "open", "navigated"}));
  EXPECT_EQ(first_channel->messages.size(), 3);
  EXPECT_EQ(opened, 1);
}

TEST_F(VendorWindowTest, AFailedOpenTriesWithoutTheSavedPlaceThenGivesUp) {
  live.state().geometry = SavedGeometry{{-29000, 0}, {1280, 800}};
  webview.open_failure = "The window cannot be created.";
  EXPECT_EQ(outcome(open("https://casino.test/")), vendor_error::open_failed);
  EXPECT_EQ(states(), (std::vector<std::string>{"opening", "closed"}));
  EXPECT_EQ(channel->messages.back()["reason"], "open_failed");
  EXPECT_EQ(failures.back(),
            (RecordedFailure{"vendor_open", "window", "failed", {{"error", "The window cannot be created."}}}));
  EXPECT_EQ(std::ranges::count(lines, RecordedLine{"vendor_open", {{"result", "retry"}, {"why", "geometry"}}}), 1);
  EXPECT_EQ(live.vendor_window_epoch(), std::nullopt);
}

TEST_F(VendorWindowTest, MenuSwitchesArmDemoInputOnlyOnEvolutionPages) {
  ASSERT_EQ(outcome(open("https://casino.test/")), "ok");
  const auto shown = window();
  // Session maintenance waits for the operator; auto-betting starts on.
  EXPECT_EQ(shown->menu_item("demo-session-maintenance").checked, false);
  EXPECT_EQ(shown->menu_item("demo-auto-bet").checked, true);
  shown->press_menu_item("demo-session-maintenance");
  EXPECT_FALSE(demo.maintenance_off());
  EXPECT_FALSE(demo.armed()) << "the site's own page";
  EXPECT_EQ(shown->menu_item("demo-session-maintenance").checked, false);

  ASSERT_TRUE(shown->navigate(Url::parse("https://evo-games.test/frontend/evo/r1/").value()));
  loop.run_until_idle();
  shown->menu_item("demo-session-maintenance").checked = false;
  shown->press_menu_item("demo-session-maintenance");
  EXPECT_TRUE(demo.armed());
  EXPECT_EQ(shown->menu_item("demo-session-maintenance").checked, true);
  EXPECT_EQ(shown->scripts.back(), "window.__quorvaneDemoNativeSet && window.__quorvaneDemoNativeSet(true," +
                                       std::to_string(demo.generation()) + ");");

  shown->press_menu_item("demo-auto-bet");
  EXPECT_TRUE(demo.auto_bet_off());
  EXPECT_FALSE(demo.demo_mode_enabled());

  // The review item switches nothing: it asks the main window's receivers to show what they see.
  const auto main = webview.add_window(window_label::main, "http://quorvane.localhost/");
  const bool armed = demo.armed();
  shown->press_menu_item("video-copy-review");
  EXPECT_EQ(main->scripts.back(), "window.__quorvaneVideoReceiver && window.__quorvaneVideoReceiver.review()");
  EXPECT_EQ(demo.armed(), armed);
}

TEST_F(VendorWindowTest, StoppingDemoInputAnywhereSetsTheMenuBackFromTheSwitches) {
  ASSERT_EQ(outcome(open("https://evo-games.test/frontend/evo/r1/")), "ok");
  const auto shown = window();
  shown->press_menu_item("demo-session-maintenance");
  ASSERT_TRUE(demo.armed());
  ASSERT_EQ(shown->menu_item("demo-session-maintenance").checked, true);

  // As the page's own stop does it: maintenance is switched off, then demo input stops.
  demo.set_maintenance_off(true);
  demo.stop_demo_input();
  EXPECT_FALSE(demo.armed());
  EXPECT_EQ(shown->menu_item("demo-session-maintenance").checked, false);
  EXPECT_EQ(shown->menu_item("demo-auto-bet").checked, true);

  // A window opened again shows the switches as they stand.
  vendor.close();
  loop.run_until_idle();
  demo.set_auto_bet_off(true);
  ASSERT_EQ(outcome(open("https://evo-games.test/frontend/evo/r1/")), "ok");
  EXPECT_EQ(window()->menu_item("demo-session-maintenance").checked, false);
  EXPECT_EQ(window()->menu_item("demo-auto-bet").checked, false);
}

TEST_F(VendorWindowTest, ReenterAndSpeedEnterAskThePage) {
  EXPECT_EQ(loop.run(vendor.reenter()), (Json{{"armed", false}, {"why", "no_window"}, {"page", "none"}}));
  EXPECT_EQ(loop.run(vendor.speed_enter("12")), (Json{{"moved", false}, {"why", "no_window"}, {"page", "none"}}));
  EXPECT_EQ(loop.run(vendor.speed_enter("1234567")), (Json{{"moved", false}, {"why", "bad_idx"}, {"page", "none"}}));

  ASSERT_EQ(outcome(open("https://casino.test/")), "ok");
  window()->page = [](const std::string&) { return R"({"armed":true,"why":"in_game","page":"game"})"; };
  EXPECT_EQ(loop.run(vendor.reenter()), (Json{{"armed", true}, {"why", "in_game"}, {"page", "game"}}));
  EXPECT_EQ(loop.run(vendor.speed_enter("12")), (Json{{"moved", false}, {"why", "no_view"}, {"page", "none"}}));

  ASSERT_TRUE(window()->navigate(Url::parse("https://play.speed-baccarat.test/room/3").value()));
  loop.run_until_idle();
  window()->page = [](const std::string& script) -> std::optional<EvalResult> {
    if (script.find("__quorvaneSpeedEnter(\"12\")") == std::string::npos) return "null";
    return R"({"moved":true,"why":"moving","page":"room"})";
  };
  EXPECT_EQ(loop.run(vendor.speed_enter("12")), (Json{{"moved", true}, {"why", "moving"}, {"page", "room"}}));
  window()->page = [](const std::string&) { return std::nullopt; };
  EXPECT_EQ(loop.run(vendor.speed_enter("12")), Json());
}

TEST(PageMoveReplyTest, ReadsOnlyTheExactShape) {
  EXPECT_EQ(read_page_move_reply(R"({"moved":false,"why":"busy","page":"room"})", "moved"),
            (Json{{"moved", false}, {"why", "busy"}, {"page", "room"}}));
  for (const std::string_view refused : {
           R"({"moved":1,"why":"busy","page":"room"})",
           R"({"moved":false,"why":"Busy","page":"room"})",
           R"({"moved":false,"why":"busy","page":"elsewhere"})",
           R"({"moved":false,"why":"busy","page":"room","extra":1})",
           R"({"moved":false,"why":"busy","why":"busy","page":"room"})",
           R"({"armed":false,"why":"busy","page":"room"})",
           "null",
       }) {
    EXPECT_EQ(read_page_move_reply(std::string(refused), "moved"), Json()) << refused;
  }
  EXPECT_EQ(read_page_move_reply(fail(EvalError::timeout), "moved"), Json());
}

}  // namespace
}  // namespace quorvane
