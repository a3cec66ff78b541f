#include "main/copy_commands.h"

#include <gtest/gtest.h>

#include "main/commands.h"
#include "main/guard.h"
#include "orders/testing/orders_world.h"

namespace quorvane {
namespace {

class CopySendCommand : public OrdersWorld, public testing::Test {
 protected:
  CopySendCommand() {
    app.states.live = live;
    app.states.desktop = std::make_shared<DesktopState>(
        DesktopState{"PC", "/data", bridge, new_report_state("/data", samples::origin, files, loop)});
    webview.services.grants = {{.command = "live_copy_send", .window_label = "main"}};
    webview.services.on_command = [this](CommandCall& call) { return invoke_handler(call, app); };
  }

  std::string answer(std::string_view shown, Json arguments) {
    webview.add_window("main", shown);
    const auto answered = webview.call("main", "http://quorvane.localhost", "live_copy_send", std::move(arguments));
    loop.run_until_idle();
    const Result<Json> outcome = answered->value_or(fail("unanswered"));
    return outcome ? outcome->dump() : outcome.error();
  }

  FakeWebview webview{loop};
  Application app{.loop = loop};
  const Json request = {{"sessionId", samples::session}, {"deliveryId", 7}};
};

TEST_F(CopySendCommand, ReadsItsArgumentsThenGuardsThenRunsTheCopyFlow) {
  EXPECT_EQ(answer("http://quorvane.localhost/", {{"request", request}}),
            "invalid args `bridgeSessionId` for command `live_copy_send`: expected a text");
  EXPECT_EQ(
      answer("http://quorvane.localhost/", {{"bridgeSessionId", bridge_session}, {"request", {{"sessionId", 1}}}}),
      "invalid args `request.sessionId` for command `live_copy_send`: expected a copy request");
  EXPECT_EQ(answer("http://quorvane.localhost:8080/", {{"bridgeSessionId", bridge_session}, {"request", request}}),
            main_window_only);
  EXPECT_EQ(answer("http://quorvane.localhost/", {{"bridgeSessionId", bridge_session}, {"request", request}}),
            "live_binding_required")
      << "the copy flow answers: nothing is armed";
}

}  // namespace
}  // namespace quorvane
