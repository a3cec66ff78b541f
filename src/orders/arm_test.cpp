#include "orders/arm.h"

#include <gtest/gtest.h>

#include "live/execution/dispatch.h"
#include "orders/codes.h"
#include "orders/testing/order_fixture.h"

namespace quorvane {
namespace {

std::string outcome(const Result<Json>& result) { return result ? result->dump() : result.error(); }

const std::string upper_session = "ABCDEF0123456789ABCDEF0123456789";

class ArmCalls : public OrderFixture {
 public:
  ArmArguments arming_call() {
    return {.enabled = true,
            .bridge_session_id = bridge_session,
            .session_id = upper_session,
            .limits = {.per_bet = 5'000}};
  }

  ArmArguments report_call(ArmReport report) {
    const Binding& bound = binding();
    return {.enabled = true,
            .bridge_session_id = bound.bridge,
            .session_id = bound.session,
            .binding_id = bound.execution,
            .report = std::move(report)};
  }

  // A review that installs an arming as the completion does, or fails with `failure`.
  ResumeReviewRun review() {
    return [this](LiveManager&, HostBridge&, ResumeReviewRequest request,
                  ReviewCounters& counters) -> Task<Result<std::string>> {
      requests.push_back(request);
      counters.records = 2;
      counters.settle_attempts = 1;
      loop.block_for(1'500ms);
      if (failure) co_return fail(*failure);
      co_return arm().binding->execution;
    };
  }

  Result<Json> call(ArmArguments arguments) { return loop.run(live_arm(live, bridge, std::move(arguments), review())); }

  std::vector<ResumeReviewRequest> requests;
  std::optional<std::string> failure;
};

class ArmTest : public ArmCalls, public testing::Test {};

TEST_F(ArmTest, DisarmingAlwaysSucceedsAndMovesTheGenerationOn) {
  bridge.session.reset();
  const std::uint64_t generation = live.state().generation;
  EXPECT_EQ(outcome(call({.enabled = false})), "null");
  arm();
  EXPECT_EQ(outcome(call({.enabled = false, .report = ArmReport{}})), "null");
  EXPECT_FALSE(live.state().arming);
  EXPECT_EQ(live.state().generation, generation + 2);
}

TEST_F(ArmTest, ArmingRunsTheReviewUnderANewGenerationAndAnswersItsCounters) {
  const std::uint64_t before = arm().generation;
  const Result<Json> armed = call(arming_call());
  ASSERT_TRUE(armed) << armed.error();
  ASSERT_EQ(requests.size(), 1);
  EXPECT_EQ(requests[0].session_id, "abcdef0123456789abcdef0123456789");
  EXPECT_EQ(requests[0].bridge_session_id, bridge_session);
  EXPECT_EQ(requests[0].expected_generation, live.state().generation);
  EXPECT_EQ(requests[0].limits.per_bet, 5'000);
  EXPECT_EQ(requests[0].started_at, loop.now() - 1'500ms);
  EXPECT_EQ((*armed)["bindingId"], binding().execution);
  EXPECT_EQ((*armed)["arm"], (Json{{"settleWaitMs", 0},
                                   {"settleAttempts", 1},
                                   {"records", 2},
                                   {"linked", 0},
                                   {"unlinked", 0},
                                   {"batchCalls", 0},
                                   {"fallbackCalls", 0},
                                   {"reviewed", 0},
                                   {"quarantined", 0},
                                   {"archived", 0},
                                   {"elapsedMs", 1'500}}));
  EXPECT_NE(live.state().arming->generation, before);
}

TEST_F(ArmTest, RefusalsBeforeTheReviewKeepTheArmingInForce) {
  struct Case {
    std::string name;
    std::function<void(ArmCalls&, ArmArguments&)> set_up;
    std::string code;
  };
  const std::vector<Case> cases = {
      {"no session id", [](ArmCalls&, ArmArguments& a) { a.session_id.reset(); },
       std::string(errors::live_binding_required)},
      {"a session id of 31", [](ArmCalls&, ArmArguments& a) { a.session_id = std::string(31, 'a'); },
       std::string(errors::live_binding_required)},
      {"another bridge session", [](ArmCalls&, ArmArguments& a) { a.bridge_session_id = "other"; },
       std::string(bridge_error::session_closed)},
      {"a bridge shutting down", [](ArmCalls& t, ArmArguments&) { t.bridge.raise_shutdown(); },
       std::string(bridge_error::session_closed)},
      {"feed protection held", [](ArmCalls& t, ArmArguments&) { t.live.state().feed_protection_held = true; },
       std::string(errors::live_feed_protection_held)},
      {"the vendor window closed", [](ArmCalls& t, ArmArguments&) { t.live.state().vendor_open = false; },
       std::string(errors::live_vendor_closed)},
      {"a blocked store", [](ArmCalls& t, ArmArguments&) { (*t.live.store.lock())->block(); },
       std::string(errors::live_execution_storage_unavailable)},
  };
  for (const Case& refused : cases) {
    ArmCalls fresh;
    fresh.arm();
    ArmArguments arguments = fresh.arming_call();
    refused.set_up(fresh, arguments);
    EXPECT_EQ(outcome(fresh.call(arguments)), refused.code) << refused.name;
    EXPECT_TRUE(fresh.live.state().arming) << refused.name;
    EXPECT_TRUE(fresh.requests.empty()) << refused.name;
    EXPECT_TRUE(fresh.channel->messages.empty() || fresh.channel->messages.back()["type"] != "arm") << refused.name;
  }
}

TEST_F(ArmTest, AFailedReviewLeavesNoArmingAndTellsItsCodeOnce) {
  arm();
  channel->messages.clear();
  failure = std::string(errors::live_execution_context_invalid);
  (void)record_context_invalid({}, "parse_v2", "day_end");
  EXPECT_EQ(outcome(call(arming_call())), errors::live_execution_context_invalid);
  EXPECT_FALSE(live.state().arming);
  EXPECT_EQ(outcome(call(arming_call())), errors::live_execution_context_invalid);
  const Json data = {
      {"code", errors::live_execution_context_invalid}, {"elapsedMs", 1'500}, {"settleAttempts", 1}, {"records", 2}};
  Json with_check = data;
  with_check["check"] = "day_end";
  EXPECT_EQ(channel->messages, (std::vector<Json>{{{"type", "arm"}, {"phase", "failed"}, {"data", with_check}},
                                                  {{"type", "arm"}, {"phase", "failed"}, {"data", data}}}));
}

TEST_F(ArmTest, AReportChangesOnlyTheArmingItNames) {
  struct Case {
    std::string name;
    std::function<void(ArmArguments&)> change;
    ArmReport report;
    std::string code;
    bool arming_stays = true;
  };
  const std::vector<Case> cases = {
      {"a balance", {}, {.balance = 70'000}, "null"},
      {"no binding id", [](ArmArguments& a) { a.binding_id.reset(); }, {}, std::string(errors::live_binding_required)},
      {"the session in capitals",
       [](ArmArguments& a) { a.session_id = upper_session; },
       {},
       std::string(errors::live_binding_mismatch)},
      {"another binding", [](ArmArguments& a) { a.binding_id = "b"; }, {}, std::string(errors::live_binding_mismatch)},
      {"a code out of form", {}, {.code = "2 0"}, std::string(errors::live_invalid_order)},
      {"the vendor's halt", {}, {.ack = "rejected", .code = "20601"}, std::string(errors::live_vendor_rejects), false},
  };
  for (const Case& tried : cases) {
    ArmCalls fresh;
    fresh.arm();
    ArmArguments arguments = fresh.report_call(tried.report);
    if (tried.change) tried.change(arguments);
    EXPECT_EQ(outcome(fresh.call(arguments)), tried.code) << tried.name;
    EXPECT_EQ(fresh.live.state().arming.has_value(), tried.arming_stays) << tried.name;
    EXPECT_TRUE(fresh.requests.empty()) << tried.name;
  }

  // The right session and binding under another bridge session.
  Arming& arming = arm();
  arming.binding->bridge = "another-bridge";
  EXPECT_EQ(outcome(call(report_call({}))), bridge_error::session_closed);
  ArmArguments elsewhere = report_call({});
  elsewhere.bridge_session_id = bridge_session;
  EXPECT_EQ(outcome(call(elsewhere)), errors::live_binding_mismatch);
  live.drop_arming();
  EXPECT_EQ(outcome(call(elsewhere)), errors::live_not_armed);
}

}  // namespace
}  // namespace quorvane
