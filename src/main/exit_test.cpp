#include "main/exit.h"

#include <gtest/gtest.h>

#include "base/async.h"
#include "base/exiting.h"
#include "base/testing/fake_event_loop.h"
#include "live/testing/live_fixture.h"
#include "main/runtime.h"
#include "main/single_instance.h"
#include "platform/activation.h"
#include "platform/testing/fake_files.h"
#include "platform/testing/instance_folder.h"
#include "platform/testing/temporary_folder.h"
#include "webview/testing/fake_webview.h"

namespace quorvane {
namespace {

class ExitTest : public testing::Test {
 protected:
  ExitTest() {
    auto fake = std::make_unique<FakeWebview>(loop);
    webview = fake.get();
    runtime.webview = std::move(fake);
    runtime.app.webview = webview;
    runtime.exit_steps = {
        .stop_video_streams = [this] { steps.emplace_back("video"); },
        .stop_demo_input = [this] { steps.emplace_back("demo"); },
        .set_bridge_shutdown =
            [this] {
              steps.emplace_back(single_instance_handle() ? "bridge flag, still locked" : "bridge flag");
              steps.emplace_back(is_exiting() ? "exiting" : "not exiting");
            },
        .shutdown_live = [this] { steps.emplace_back("live"); },
        .bridge_shutdown = [this] { return close_bridge(); },
    };
  }

  Task<> close_bridge() {
    steps.emplace_back("bridge closing");
    co_await sleep_for(loop, 2s);
    steps.emplace_back("bridge closed");
  }

  FakeEventLoop loop;
  FakeWebview* webview = nullptr;
  int loop_stops = 0;
  AppRuntime runtime{loop, [this] { ++loop_stops; }};
  std::vector<std::string> steps;
};

TEST_F(ExitTest, ClosingTheMainWindowEndsTheApplicationInOrder) {
  TemporaryFolder folder;
  FakeFiles files;
  ASSERT_EQ(check_single_instance(system_files(), test_instance_folder(folder.path), instance_names("exit/test")),
            InstanceRole::first);
  ASSERT_TRUE(single_instance_handle());

  const auto main = webview->add_window("main", "http://quorvane.localhost/");
  runtime.watch_main_window(*main);
  webview->add_window("live-vendor", "https://t.evo-games.test/")->close();
  loop.run_until_idle();
  EXPECT_TRUE(steps.empty());
  EXPECT_FALSE(runtime.exit_code());

  main->close();
  loop.advance(1s);
  // The close request, the window's end and the exit request each run the shutdown steps; the final ones come once.
  const std::vector<std::string> shutdown = {"video", "demo", "bridge flag", "exiting", "live"};
  std::vector<std::string> expected = shutdown;
  for (int more = 0; more < 2; ++more) expected.insert(expected.end(), shutdown.begin(), shutdown.end());
  expected.insert(expected.end(), {"live", "bridge closing"});
  EXPECT_EQ(steps, expected);
  EXPECT_EQ(runtime.exit_code(), 0);
  EXPECT_EQ(loop_stops, 0);
  EXPECT_FALSE(single_instance_handle());

  loop.advance(2s);
  EXPECT_EQ(steps.back(), "bridge closed");
  EXPECT_EQ(loop_stops, 1);
  EXPECT_EQ(runtime.webview, nullptr);

  // A new start takes the lock while this one is still ending.
  EXPECT_EQ(check_single_instance(system_files(), test_instance_folder(folder.path), instance_names("exit/test")),
            InstanceRole::first);
  release_single_instance();
}

// The live session of the exit steps, and a main window whose page stops listening when the window goes.
class ExitWithLiveTest : public ExitTest {
 protected:
  ExitWithLiveTest() {
    runtime.exit_steps.shutdown_live = [this] { live.live.shut_down(); };
    runtime.exit_steps.forget_interface = [this] { live.live.bind_channel(nullptr); };
    runtime.exit_steps.bridge_shutdown = nullptr;
    main->on_closed.add([this] { live.channel->connected = false; });
    runtime.watch_main_window(*main);
    live.live.bind_channel(live.channel);
  }

  LiveFixture live;
  std::shared_ptr<FakeWindow> main = webview->add_window("main", "http://quorvane.localhost/");
};

TEST_F(ExitWithLiveTest, TheInterfaceHearsOfTheCloseOnceWhileItsPageStillListens) {
  main->close();
  loop.run_until_idle();
  const Json closed = {{"type", "state"}, {"state", "closed"}, {"reason", "parent_shutdown"}};
  EXPECT_EQ(live.channel->messages, std::vector<Json>{closed});
  EXPECT_TRUE(live.failures.empty());
  EXPECT_EQ(runtime.exit_code(), 0);
}

TEST_F(ExitWithLiveTest, APageThatWentWithItsWindowIsNotWrittenTo) {
  main->vanish();
  loop.run_until_idle();
  EXPECT_TRUE(live.channel->messages.empty());
  EXPECT_TRUE(live.failures.empty()) << "no live_sink failure for a page that has gone";
  EXPECT_EQ(runtime.exit_code(), 0);
}

TEST_F(ExitTest, AnExitRequestEndsWithItsCodeOnce) {
  runtime.exit_steps.stop_demo_input = nullptr;
  runtime.exit_steps.bridge_shutdown = nullptr;
  runtime.request_exit(101);
  runtime.request_exit(0);
  loop.run_until_idle();
  EXPECT_EQ(runtime.exit_code(), 101);
  EXPECT_EQ(loop_stops, 1);
  EXPECT_EQ(std::ranges::count(steps, "live"), 3);
  EXPECT_EQ(std::ranges::count(steps, "video"), 2);
}

TEST_F(ExitTest, TheBrowsersEndEndsTheApplicationWithoutWaitingForIt) {
  runtime.exit_steps.bridge_shutdown = nullptr;
  runtime.watch_browser();
  webview->end();
  loop.run_until_idle();
  EXPECT_EQ(runtime.exit_code(), 0);
  EXPECT_EQ(loop_stops, 1);
  EXPECT_EQ(runtime.webview, nullptr);
}

}  // namespace
}  // namespace quorvane
