#include "main/setup.h"

#include <gtest/gtest.h>

#include "base/testing/fake_event_loop.h"
#include "base/text.h"
#include "live/execution/store.h"
#include "main/main_window.h"
#include "main/startup_stage.h"
#include "platform/testing/fake_files.h"
#include "platform/testing/rooted_path.h"
#include "webview/testing/fake_webview.h"

namespace quorvane {
namespace {

TEST(ConnectionHost, IsStartedWithTheConfiguredValues) {
  DesktopConfig config{"https://server.test:8443", false, "한 PC", "Quorvane/Desktop"};
  const std::vector<std::string> seven = {
      "--bridge", "--server", "https://server.test:8443", "--state-dir", "/data/q/d", "--device-name", "한 PC"};
  EXPECT_EQ(connection_host_arguments(config, "/data/q/d"), seven);
  config.allow_local_http = true;
  EXPECT_EQ(connection_host_arguments(config, "/data/q/d").back(), "--allow-local-http");
  EXPECT_EQ(connection_host_arguments(config, "/data/q/d").size(), 8U);

  FakeFiles files;
  EXPECT_EQ(connection_host_program(files, "/opt/q/resources"), Path("/opt/q/resources/client/Quorvane.Client.exe"));
}

TEST(VendorHangTest, RunsOnlyUnderAnotherNamespace) {
  int reads = 0;
  const auto present = [&reads] {
    ++reads;
    return true;
  };
  EXPECT_FALSE(vendor_hang_test_enabled("Quorvane/Desktop", present));
  EXPECT_FALSE(vendor_hang_test_enabled("quorvane/DESKTOP", present));
  EXPECT_EQ(reads, 0);
  EXPECT_TRUE(vendor_hang_test_enabled("Test/Desktop", present));
  EXPECT_FALSE(vendor_hang_test_enabled("Test/Desktop", [] { return false; }));
}

class SetupTest : public testing::Test {
 protected:
  SetupTest() {
    files.put(rooted("/opt/q/resources/desktop-config.json"),
              R"({"serverOrigin":"https://server.test","allowLocalHttp":false,"deviceName":"PC",)"
              R"("stateNamespace":"Setup/Test"})");
    files.put(rooted("/opt/q/resources/vendor-hosts.json"),
              R"({"evolutionDomains":["a.test","b.test","c.test","d.test"],"speedHost":"s.test",)"
              R"("speedGameHosts":["s.test"]})");
  }

  Result<> run_setup(std::optional<std::string> local_app_data) {
    return run_setup(runtime, std::move(local_app_data));
  }

  Result<> run_setup(AppRuntime& target, std::optional<std::string> local_app_data) {
    return loop.run(setup(target, {.files = files,
                                   .resource_folder = rooted("/opt/q"),
                                   .local_app_data = std::move(local_app_data),
                                   .browser = rooted("/usr/bin/chromium"),
                                   .start_webview =
                                       [this](BrowserOptions options, WebviewServices services) {
                                         return start(std::move(options), std::move(services));
                                       },
                                   .context = context}));
  }

  Task<Result<std::unique_ptr<Webview>>> start(BrowserOptions options, WebviewServices services) {
    browser = options;
    auto webview = std::make_unique<FakeWebview>(loop);
    webview->services = std::move(services);
    fake = webview.get();
    co_return std::move(webview);
  }

  FakeEventLoop loop;
  // The threads that setup starts live as long as the process and keep writing the log through the files of the
  // first setup, so every test shares one disk that is never destroyed.
  FakeFiles& files = *shared_files;
  static inline FakeFiles* const shared_files = new FakeFiles;
  AppContext context = generate_app_context({}, std::vector<std::string>{"a.test", "b.test", "c.test", "d.test"});
  AppRuntime runtime{loop, [] {}};
  BrowserOptions browser;
  FakeWebview* fake = nullptr;
};

TEST_F(SetupTest, OpensTheMainWindowWithTheStatesRegistered) {
  ASSERT_TRUE(run_setup(rooted("/home/op/.local/share").string()));
  EXPECT_EQ(startup_stage(), "setup_after_window");
  ASSERT_TRUE(runtime.app.states.desktop);
  EXPECT_EQ(runtime.app.states.desktop->data_dir, rooted("/home/op/.local/share/Setup/Test"));
  EXPECT_EQ(runtime.app.states.desktop->device_name, "PC");
  EXPECT_EQ(browser.profile_folder, rooted("/home/op/.local/share/Setup/Test/browser"));
  EXPECT_EQ(browser.arguments, background_flags);

  ASSERT_TRUE(fake && fake->window("main"));
  EXPECT_EQ(fake->window("main")->options.url.text(), "http://quorvane.localhost/index.html");
  const std::string log = files.content(rooted("/home/op/.local/share/Setup/Test/logs/host.log")).value_or("");
  EXPECT_TRUE(contains(log, "event=performance scope=host priority=high result=")) << log;
  // The commands reach the program through the access table of the context.
  const auto answer = fake->call("main", "http://quorvane.localhost", "desktop_set_identity", {{"username", "op"}});
  loop.run_until_idle();
  EXPECT_EQ(answer->value(), Json());
}

TEST_F(SetupTest, GoesOnWithoutAStoreThatCannotBeOpened) {
  ASSERT_TRUE(run_setup(rooted("/home/op/.local/share").string()));
  ASSERT_TRUE(runtime.app.states.live);
  ASSERT_TRUE(runtime.app.states.live->store.is_open());
  EXPECT_EQ(runtime.app.states.live->store.lock().value()->origin(), "https://server.test");

  // Another process holds the store's lock: the application still starts, and its live session takes no order.
  AppRuntime second{loop, [] {}};
  ASSERT_TRUE(run_setup(second, rooted("/home/op/.local/share").string()));
  ASSERT_TRUE(second.app.states.live);
  EXPECT_FALSE(second.app.states.live->store.is_open());
}

TEST_F(SetupTest, ResultsThatThePagePublishesPayThePendingDemoOrders) {
  ASSERT_TRUE(run_setup(rooted("/home/op/.local/share").string()));
  const auto channel = std::make_shared<FakeChannel>();
  runtime.app.states.live->bind_channel(channel);
  DemoInput& input = *runtime.app.states.demo_input;
  input.pending.add_pending_order(input.reports(), "evo_t1", "t1-1-4", "P", 10000, loop.now());
  fake->add_window(window_label::vendor, "https://live.a.test/frontend/evo/r2/#app=baccarat.multiplay");
  const Json result = {{"kind", "result"}, {"tableId", "evo_t1"}, {"roundId", "t1-1-4"}, {"result", "P"}};
  const auto answer =
      fake->call(window_label::vendor, "https://live.a.test", "live_publish", {{"events", Json::array({result})}});
  loop.run_until_idle();
  ASSERT_TRUE(answer->has_value());
  EXPECT_EQ(answer->value(), Result<Json>(Json()));
  ASSERT_EQ(channel->messages.size(), 1u);
  EXPECT_EQ(
      channel->messages[0]["events"],
      Json::array(
          {result,
           {{"amount", 20000}, {"at", nullptr}, {"kind", "order_win"}, {"roundId", "t1-1-4"}, {"tableId", "evo_t1"}}}));
  EXPECT_TRUE(input.pending.empty());
}

TEST_F(SetupTest, StopsAtTheFirstFailingStep) {
  EXPECT_EQ(run_setup(std::nullopt).error(), "Windows local data directory is unavailable.");
  EXPECT_EQ(startup_stage(), "setup_paths");
  EXPECT_EQ(run_setup("relative/share").error(), "A native local data directory is required.");
  EXPECT_EQ(startup_stage(), "setup_config");
  files.put(rooted("/opt/q/resources/desktop-config.json"), "{}");
  EXPECT_EQ(run_setup(rooted("/home/op").string()).error(), "Desktop server configuration is invalid.");
  EXPECT_FALSE(runtime.app.states.desktop);
  EXPECT_EQ(fake, nullptr);
}

}  // namespace
}  // namespace quorvane
