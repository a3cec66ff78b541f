/*
 * Drives the order commands through a fake webview, from the page's call to its answer. The
 * fixture lends its live session and bridge to an Application and routes the shell's commands to
 * invoke_handler, so a call passes through the handlers' own argument checks and window guard. The
 * tests compare exact answers and, where an answer alone would not show the effect, look at the
 * live session's state.
 */
#include "main/order_commands.h"

#include <gtest/gtest.h>

#include "main/commands.h"
#include "main/guard.h"
#include "orders/testing/order_fixture.h"

namespace quorvane {
namespace {

// Shares an object of the fixture without owning it.
template <typename T>
std::shared_ptr<T> lent(T& object) {
  // Sharing ownership with an empty pointer gives one that counts no references and deletes
  // nothing, so the lent object has to outlive every copy of it.
  return std::shared_ptr<T>(std::shared_ptr<void>(), &object);
}

// The order fixture is a base, so its loop, live session and bridge are built before the members
// below that use them and are destroyed after them.
class OrderCommands : public OrderFixture, public testing::Test {
 protected:
  OrderCommands() {
    app.states.live = lent(live);
    app.states.desktop = std::make_shared<DesktopState>(DesktopState{"PC", "/data", lent(bridge), reports});
    // The commands are granted to the label `main`, under which `answer` calls them, so the
    // refusals tested below are left to the handlers' own guard.
    for (const char* command : {"live_send", "live_arm", "live_report_order", "live_reconcile_order"}) {
      shell.services.grants.push_back({.command = command, .window_label = "main"});
    }
    shell.services.on_command = [this](CommandCall& call) { return invoke_handler(call, app); };
  }

  // `shown` is the address in the window, while the origin given with the call stays the same.
  // That lets a test show a foreign page under the right label.
  std::string answer(std::string command, Json arguments, std::string_view shown = "http://quorvane.localhost/") {
    shell.add_window("main", shown);
    const auto answered = shell.call("main", "http://quorvane.localhost", std::move(command), std::move(arguments));
    // Some commands reply from a spawned task, so the loop is moved on by a second before the
    // answer is read. A command that has not replied by then yields "unanswered".
    loop.advance(1s);
    const Result<Json> outcome = answered->value_or(fail("unanswered"));
    return outcome ? outcome->dump() : outcome.error();
  }

  // The program's own windows, apart from the fixture's vendor window.
  FakeWebview shell{loop};
  DemoInput demo{loop, test_vendor_hosts(), {}};
  Application app{.loop = loop};
  const Json order = {{"orderId", "o-1"}, {"tableId", "spd_1"}, {"side", "P"}, {"amount", 1'000}};
};

TEST_F(OrderCommands, EachReadsItsArgumentsStrictlyBeforeTheGuard) {
  struct Case {
    std::string command;
    Json arguments;
    std::string answer;
  };
  // One added field turns a good order into a refused one, and the expected error gives its path,
  // `order.uid`.
  Json odd_order = order;
  odd_order["uid"] = "u";
  const std::vector<Case> cases = {
      {"live_send", {{"order", odd_order}}, "invalid args `order.uid` for command `live_send`: expected an order"},
      {"live_send",
       {{"order", order}, {"sessionId", 5}},
       "invalid args `sessionId` for command `live_send`: expected a text or null"},
      {"live_arm", {{"sessionId", "s"}}, "invalid args `enabled` for command `live_arm`: expected a boolean"},
      {"live_arm",
       {{"enabled", true}, {"report", {{"ack", "accepted"}, {"note", "x"}}}},
       "invalid args `report.note` for command `live_arm`: expected a report"},
      {"live_arm",
       {{"enabled", true}, {"rejectStreak", -1}},
       "invalid args `rejectStreak` for command `live_arm`: expected a whole number in range, text or null"},
      {"live_report_order",
       {{"orderId", "o-1"}},
       "invalid args `status` for command `live_report_order`: expected a text"},
      {"live_reconcile_order",
       {{"bridgeSessionId", "b"}, {"orderId", "o-1"}},
       "invalid args `sessionId` for command `live_reconcile_order`: expected a text"},
  };
  for (const Case& tried : cases) EXPECT_EQ(answer(tried.command, tried.arguments), tried.answer) << tried.command;
}

TEST_F(OrderCommands, OnlyTheMainWindowOnItsOwnOriginMayCallThem) {
  arm();
  const std::string elsewhere = "http://quorvane.localhost:8080/";
  // The arguments are complete in these calls because they are read before the guard is asked; a
  // missing one would give an argument error instead of the guard's refusal.
  EXPECT_EQ(answer("live_arm", {{"enabled", false}}, elsewhere), main_window_only);
  // The refused call asked to disarm, so an arming that is still there shows that the handler
  // stopped before acting.
  EXPECT_TRUE(live.state().arming);
  EXPECT_EQ(answer("live_send", {{"order", order}}, elsewhere), main_window_only);
  EXPECT_EQ(answer("live_report_order", {{"orderId", "o"}, {"status", "acked"}}, elsewhere), main_window_only);
  EXPECT_EQ(answer("live_reconcile_order",
                   {{"bridgeSessionId", bridge_session}, {"sessionId", samples::session}, {"orderId", "o"}}, elsewhere),
            main_window_only);
  EXPECT_TRUE(live.state().arming);
}

TEST_F(OrderCommands, AnArmedOrderGoesThroughTheCommands) {
  // The order services look the vendor window up in the application's states, so it is put there
  // and opened before the order is sent.
  app.states.vendor = std::make_shared<VendorWindow>(loop, shell, live, demo);
  ASSERT_TRUE(loop.run(app.states.vendor->open("https://play.speed-baccarat.test/", channel)));
  const Binding& bound = arm().binding.value();
  EXPECT_EQ(answer("live_send", {{"order", order}, {"sessionId", bound.session}, {"bindingId", bound.execution}}),
            "null");
  // The count ties the `null` answer above to something that reached the vendor window.
  EXPECT_EQ(shell.window("live-vendor")->scripts.size(), 1);
  EXPECT_EQ(answer("live_report_order", {{"orderId", "o-1"},
                                         {"status", "no_socket"},
                                         {"bridgeSessionId", bound.bridge},
                                         {"sessionId", bound.session},
                                         {"bindingId", bound.execution}}),
            "null");
  // The order was for 1'000; once it is reported as `no_socket`, none of that counts as charged to
  // the session.
  EXPECT_EQ(live.state().arming->session_charged, 0);
  EXPECT_EQ(answer("live_arm", {{"enabled", false}}), "null");
  EXPECT_FALSE(live.state().arming);
}

}  // namespace
}  // namespace quorvane
