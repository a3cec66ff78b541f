#include "orders/relay.h"

#include <gtest/gtest.h>

#include "live/testing/live_fixture.h"
#include "webview/testing/fake_webview.h"

namespace quorvane {
namespace {

const std::string at = "2026-01-31T09:05:00.250Z";

class RelayTest : public LiveFixture, public testing::Test {
 protected:
  RelayTest() { live.bind_channel(channel); }

  std::shared_ptr<FakeWindow> window = FakeWebview(loop).add_window("live-vendor", "https://play.speed.test/");
};

TEST_F(RelayTest, TheScriptCallsTheRelayWithTheOrderAsALiteral) {
  const Json order = {{"tableId", "spd_1"}, {"orderId", "o-1"}, {"amount", 1000}, {"side", "B"}};
  EXPECT_EQ(order_relay_script(order),
            "(function(){if(typeof window.__qvOrderRelay!=='function')return 'no_relay';window.__qvOrderRelay("
            R"({"amount":1000,"orderId":"o-1","side":"B","tableId":"spd_1"});return 'relayed';})())");
}

TEST_F(RelayTest, TheFallbackHasALegForTheOrderAndOneForAnObjectTie) {
  struct Case {
    std::string name;
    Json order;
    Json batch;
  };
  const auto entry = [](Json order_id, Json side, Json amount, bool cancel, Json round = "12") {
    return Json{{"kind", "order"}, {"orderId", order_id}, {"tableId", "spd_1"}, {"roundId", round},
                {"side", side},    {"amount", amount},    {"cancel", cancel},   {"status", "no_socket"},
                {"at", at},        {"socketCount", 0}};
  };
  const Json bet = {{"orderId", "o"}, {"tableId", "spd_1"}, {"roundId", "12"}, {"side", "P"}, {"amount", 2000}};
  Json with_tie = bet;
  with_tie["tie"] = {{"orderId", "o-t"}, {"amount", 1000}};
  Json cancel_with_tie = with_tie;
  cancel_with_tie["cancel"] = true;
  Json odd_cancel = bet;
  odd_cancel["cancel"] = "yes";
  odd_cancel["tie"] = "o-t";
  Json tie_without_id = bet;
  tie_without_id["tie"] = {{"amount", 1000}};
  tie_without_id.erase("roundId");
  const std::vector<Case> cases = {
      {"a bet", bet, Json::array({entry("o", "P", 2000, false)})},
      {"a bet with its tie", with_tie, {entry("o", "P", 2000, false), entry("o-t", "T", 1000, false)}},
      {"a cancel", cancel_with_tie, {entry("o", nullptr, 0, true), entry("o-t", nullptr, 0, true)}},
      {"a cancel that is no boolean and a tie that is no object", odd_cancel,
       Json::array({entry("o", "P", 2000, false)})},
      {"a tie without id and no round",
       tie_without_id,
       {entry("o", "P", 2000, false, nullptr), entry(nullptr, "T", 1000, false, nullptr)}},
  };
  for (const Case& tried : cases) EXPECT_EQ(relay_fallback_batch(tried.order, at), tried.batch) << tried.name;
  EXPECT_EQ(order_failure_fields(tie_without_id),
            (FailureFields{{"table", "spd_1"}, {"round", nullptr}, {"side", "P"}, {"amount", 2000}}));
}

TEST_F(RelayTest, AMissingRelayIsReportedAndToldAsNoSocket) {
  window->page = [](const std::string&) { return "\"no_relay\""; };
  const Json order = {{"orderId", "o"}, {"tableId", "spd_1"}, {"side", "P"}, {"amount", 2000}};
  ASSERT_TRUE(relay_order(*window, live, order, live_order_flow, {}));
  EXPECT_TRUE(failures.empty());
  loop.run_until_idle();
  EXPECT_EQ(failures, (std::vector<RecordedFailure>{{"live_order", "relay", "no_relay", order_failure_fields(order)}}));
  ASSERT_EQ(channel->messages.size(), 1);
  EXPECT_EQ(channel->messages[0]["type"], "events");
  EXPECT_EQ(channel->messages[0]["events"][0]["status"], "no_socket");
  EXPECT_EQ(window->scripts, std::vector<std::string>{order_relay_script(order)});
}

TEST_F(RelayTest, OtherAnswersDoNothingAndALostAnswerIsTold) {
  for (const char* answer : {"\"relayed\"", "null", "{\"error\":\"thrown\"}"}) {
    window->page = [answer](const std::string&) { return answer; };
    ASSERT_TRUE(relay_order(*window, live, Json::object(), copy_order_flow_name, {}));
  }
  std::vector<std::string> lost;
  for (const EvalError error : {EvalError::callback, EvalError::channel}) {
    window->page = [error](const std::string&) { return fail(error); };
    ASSERT_TRUE(relay_order(*window, live, Json::object(), live_order_flow,
                            [&](std::string kind) { lost.push_back(std::move(kind)); }));
  }
  loop.run_until_idle();
  EXPECT_TRUE(failures.empty());
  EXPECT_TRUE(channel->messages.empty());
  EXPECT_EQ(lost, (std::vector<std::string>{"eval_callback", "eval_channel"}));
}

TEST_F(RelayTest, AScriptThatCannotBeHandedOverFailsAtOnce) {
  bool lost = false;
  window->hand_over_refusal = "too many commands in flight";
  EXPECT_EQ(relay_order(*window, live, Json::object(), live_order_flow, [&](std::string) { lost = true; }),
            fail(std::string("too many commands in flight")));
  window->hand_over_refusal.reset();
  window->close();
  loop.run_until_idle();
  EXPECT_EQ(relay_order(*window, live, Json::object(), live_order_flow, [&](std::string) { lost = true; }),
            fail(std::string("The window is closed.")));
  loop.run_until_idle();
  EXPECT_FALSE(lost) << "a refused script has no answer to lose";
  EXPECT_TRUE(window->scripts.empty());
  EXPECT_TRUE(channel->messages.empty());
}

}  // namespace
}  // namespace quorvane
