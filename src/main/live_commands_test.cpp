#include "main/live_commands.h"

#include <gtest/gtest.h>

#include "live/testing/live_fixture.h"
#include "main/commands.h"
#include "main/guard.h"

namespace quorvane {
namespace {

class LiveCommandsTest : public LiveFixture, public testing::Test {
 protected:
  LiveCommandsTest() {
    app.states.live = std::shared_ptr<LiveManager>(&live, [](LiveManager*) {});
    app.states.vendor = std::make_shared<VendorWindow>(loop, webview, live, demo);
    webview.services.grants = {
        {.command = "live_publish", .window_label = "live-vendor", .remote_pattern = "https://*"},
        {.command = "live_open", .window_label = "main"},
        {.command = "live_focus", .window_label = "main"}};
    webview.services.on_command = [this](CommandCall& call) { return invoke_handler(call, app); };
    webview.add_window(window_label::main, "http://quorvane.localhost/index.html#/connect");
  }

  Result<Json> answer(std::string_view label, std::string origin, std::string name, Json arguments = Json::object(),
                      std::map<std::string, std::shared_ptr<FakeChannel>, std::less<>> channels = {}) {
    const auto answered = webview.call(label, std::move(origin), std::move(name), std::move(arguments), channels);
    loop.run_until_idle();
    return answered->value_or(fail("unanswered"));
  }

  FakeWebview webview{loop};
  DemoInput demo{loop, test_vendor_hosts(), {}};
  Application app{.loop = loop};
};

TEST_F(LiveCommandsTest, PublishTakesBatchesFromTheVendorWindowOnly) {
  webview.add_window(window_label::vendor, "https://evo-games.test/frontend/evo/r2/");
  live.bind_channel(channel);
  const Json batch = {{{"kind", "shuffle"}, {"tableId", "evo_a"}}};
  EXPECT_EQ(answer(window_label::vendor, "https://babylon.evo-games.test", "live_publish", {{"events", batch}}),
            Json());
  EXPECT_EQ(channel->messages, (std::vector<Json>{{{"type", "events"}, {"events", batch}}}));
  EXPECT_EQ(answer(window_label::vendor, "https://babylon.evo-games.test", "live_publish", {{"events", {{"a", 1}}}}),
            fail(live_error::invalid_batch));
  EXPECT_EQ(answer(window_label::vendor, "https://babylon.evo-games.test", "live_publish"),
            fail("live_publish: the argument `events` is missing"));
  EXPECT_EQ(answer(window_label::main, "http://quorvane.localhost", "live_publish", {{"events", batch}}),
            fail(command_error::not_allowed));
}

TEST_F(LiveCommandsTest, OpenIsForTheMainWindowOnItsOwnOrigin) {
  const auto events = std::make_shared<FakeChannel>();
  const Json arguments = {{"url", "https://www.casino-practice.test/"}, {"onEvent", "channel"}};
  EXPECT_EQ(answer(window_label::main, "http://quorvane.localhost", "live_open", {{"onEvent", "channel"}},
                   {{"onEvent", events}}),
            fail("live_open: the argument `url` is missing"));
  webview.window(window_label::main)->address = Url::parse("https://quorvane.localhost/");
  EXPECT_EQ(answer(window_label::main, "http://quorvane.localhost", "live_open", arguments, {{"onEvent", events}}),
            fail(main_window_only));
  EXPECT_FALSE(webview.window(window_label::vendor));

  webview.window(window_label::main)->address = Url::parse("http://quorvane.localhost/");
  EXPECT_EQ(answer(window_label::main, "http://quorvane.localhost", "live_open", arguments, {{"onEvent", events}}),
            Json());
  EXPECT_TRUE(webview.window(window_label::vendor));
  EXPECT_EQ(events->messages.front(), (Json{{"type", "state"}, {"state", "opening"}}));
  EXPECT_EQ(answer(window_label::main, "http://quorvane.localhost", "live_focus"), Json(true));
}

}  // namespace
}  // namespace quorvane
