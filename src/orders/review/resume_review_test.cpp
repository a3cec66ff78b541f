#include "orders/review/resume_review.h"

#include <gtest/gtest.h>

#include "live/execution/writes.h"
#include "orders/review/single_review.h"
#include "orders/testing/orders_world.h"
#include "orders/testing/review_server.h"

namespace quorvane {
namespace {

Record stored(std::string order_id, std::optional<std::string> server_order_id = std::nullopt) {
  Record record = samples::record(order_id);
  record.round_id = "round-" + order_id;
  record.server_order_id = std::move(server_order_id);
  return record;
}

class ResumeReview : public OrdersWorld, public testing::Test {
 protected:
  // Arms as `live_arm` does: the arming drops and the generation moves on first.
  Result<std::string> arm(ArmingLimits limits = {}) {
    live->drop_arming();
    counters = {};
    return run(resume_review(*live, *bridge,
                             {.bridge_session_id = bridge_session,
                              .session_id = samples::session,
                              .limits = std::move(limits),
                              .expected_generation = live->state().generation,
                              .started_at = loop.now()},
                             counters));
  }

  ReviewServer reviews{server};
  ReviewCounters counters;
};

TEST_F(ResumeReview, ArmsAtOnceOverAnEmptyStore) {
  const auto binding_id = arm({.per_bet = 5'000});
  ASSERT_TRUE(binding_id) << binding_id.error();
  ASSERT_TRUE(live->state().arming);
  const Arming& arming = *live->state().arming;
  EXPECT_EQ(arming.binding->execution, *binding_id);
  EXPECT_EQ(arming.binding->bridge, bridge_session);
  EXPECT_EQ(arming.binding->epoch, live->state().generation);
  EXPECT_EQ(arming.per_bet, 5'000);
  EXPECT_EQ(arming.generation, 1U);
  EXPECT_TRUE(server.payloads("live.orderResumeReviewBatch").empty());
  EXPECT_EQ(server.payloads("live.executionResumeContext").size(), 2U) << "once to review, once to arm";
  EXPECT_EQ(arm_events("review"), std::vector<Json>{Json({{"records", 0},
                                                          {"linked", 0},
                                                          {"unlinked", 0},
                                                          {"batchCalls", 0},
                                                          {"fallbackCalls", 0},
                                                          {"reviewed", 0},
                                                          {"quarantined", 0},
                                                          {"foreign", 0}})});
  EXPECT_EQ(counters, ReviewCounters{});

  ASSERT_TRUE(arm());
  EXPECT_EQ(live->state().arming->generation, 2U) << "every installation gets the next stamp";
}

TEST_F(ResumeReview, WaitsForTheServerToSettleWithinItsBudget) {
  int settling = 2;
  server.handlers["live.executionResumeContext"] = [&](const Json&) {
    if (settling-- > 0) return ServerAnswer::refused("live_execution_orders_settling");
    return ServerAnswer::ok(reviews.context);
  };
  ASSERT_TRUE(arm());
  EXPECT_EQ(counters.settle_attempts, 2U);
  EXPECT_EQ(counters.settle_wait_ms, 3'000U);
  const auto waits = arm_events("settle_wait");
  ASSERT_EQ(waits.size(), 2U);
  EXPECT_EQ(waits[0],
            Json({{"attempt", 1}, {"code", "live_execution_orders_settling"}, {"waitMs", 1000}, {"elapsedMs", 0}}));
  EXPECT_EQ(waits[1].at("waitMs"), 2000);

  server.handlers["live.executionResumeContext"] = [](const Json&) {
    return ServerAnswer::refused("live_execution_orders_settling");
  };
  EXPECT_EQ(arm(), fail("live_execution_orders_settling"));
  EXPECT_EQ(counters.settle_attempts, 10U) << "the ten waits of the ladder make exactly 40 s";
  EXPECT_EQ(counters.settle_wait_ms, 40'000U);
  EXPECT_FALSE(live->state().arming);
}

TEST_F(ResumeReview, EndsWhenTheArmingChangesOrFeedProtectionHolds) {
  server.handlers["live.executionResumeContext"] = [&](const Json&) {
    live->drop_arming();
    return ServerAnswer::refused("bridge_busy");
  };
  EXPECT_EQ(arm(), fail("live_execution_changed"));

  server.handlers["live.executionResumeContext"] = [](const Json&) { return ServerAnswer::refused("not_found"); };
  EXPECT_EQ(arm(), fail("not_found"));
  EXPECT_EQ(counters.settle_attempts, 0U) << "no wait for a code that does not pass";

  reviews.context["feedProtection"].update(
      {{"enabled", true}, {"mode", "settlement_only"}, {"newExposureBlocked", true}});
  server.handlers["live.executionResumeContext"] = [&](const Json&) { return ServerAnswer::ok(reviews.context); };
  EXPECT_EQ(arm(), fail("live_feed_protection_held"));
  EXPECT_TRUE(live->state().feed_protection_held);
}

TEST_F(ResumeReview, ResumesWhatTheServerReviewedAndSetsTheRestAside) {
  Binding other_device = samples::binding();
  other_device.device = std::string(64, 'f');
  Record foreign = stored("foreign");
  foreign.binding = other_device;
  const Record linked = stored("linked", std::string(32, 'c'));
  const Record unlinked = stored("unlinked");
  const Record old = stored("old", std::string(32, 'b'));
  leave_on_disk({foreign, linked, unlinked, old});
  reviews.knows(linked, "11");
  reviews.knows(unlinked, "12");
  reviews.knows(old, "13", "2024-05-01T02:50:00Z");

  const auto binding_id = arm();
  ASSERT_TRUE(binding_id) << binding_id.error();
  EXPECT_EQ(
      server.payloads("live.orderResumeReviewBatch"),
      std::vector<Json>{Json(
          {{"id", samples::session},
           {"body", {{"orderIds", {std::string(32, 'c'), std::string(32, 'b')}}, {"clientOrderIds", {"unlinked"}}}}})});
  EXPECT_EQ(counters.records, 3U);
  EXPECT_EQ(counters.linked, 2U);
  EXPECT_EQ(counters.unlinked, 1U);
  EXPECT_EQ(counters.batch_calls, 1U);
  EXPECT_EQ(counters.reviewed, 3U);
  EXPECT_EQ(counters.quarantined, 1U);
  EXPECT_EQ(files_in("quarantine").size(), 1U) << "the other device's record";
  // Updated 10 minutes before the observation, the old order has settled long enough to leave with its receipt.
  EXPECT_EQ(counters.archived, 1U);
  EXPECT_EQ(files_in("archive/20240501").size(), 2U);
  EXPECT_EQ(stored_records(), (std::vector<Record>{linked, unlinked}));
  EXPECT_EQ(resume_receipt_count(), 2U);
  EXPECT_EQ(arm_events("review_progress"), std::vector<Json>{Json({{"done", 3}, {"total", 3}})});

  // Resumed 10 s before the observation, the other two still stand on their table.
  const auto& exposure = live->state().arming->round_exposure;
  ASSERT_TRUE(exposure.contains("evo_table"));
  EXPECT_EQ(exposure.at("evo_table").amount, 20'000);
  EXPECT_EQ(exposure.at("evo_table").at, live->state().arming->armed_at - 10s);
  EXPECT_EQ(exposure.at("evo_table").round_id, std::nullopt) << "two rounds as recent";
}

TEST_F(ResumeReview, FallsBackToOneByOneAndSetsAsideWhatTheServerDoesNotKnow) {
  const Record linked = stored("linked", std::string(32, 'c'));
  const Record unlinked = stored("unlinked");
  const Record unknown = stored("unknown", std::string(32, 'd'));
  leave_on_disk({linked, unlinked, unknown});
  reviews.knows(linked, "21");
  reviews.knows(unlinked, "22");
  reviews.batch_refusals = {"bridge_busy", "bridge_unsupported_command"};

  ASSERT_TRUE(arm());
  EXPECT_EQ(counters.batch_calls, 2U) << "resent once after the busy answer";
  EXPECT_EQ(counters.fallback_calls, 4U) << "one for the linked and the unknown, two for the unlinked";
  EXPECT_EQ(counters.reviewed, 2U);
  EXPECT_EQ(counters.quarantined, 1U);
  EXPECT_EQ(server.payloads("live.orderReconciliationByClient"),
            std::vector<Json>{Json({{"id", samples::session}, {"orderId", "unlinked"}})});
  EXPECT_EQ(stored_records(), (std::vector<Record>{linked, unlinked}));
  EXPECT_EQ(files_in("quarantine").size(), 1U);
  EXPECT_EQ(resume_receipt_count(), 2U);
}

TEST_F(ResumeReview, EndsOnAPerOrderFailureThatDoesNotPass) {
  leave_on_disk({stored("linked", std::string(32, 'c'))});
  reviews.batch_refusals = {"not_found"};
  server.handlers["live.orderResumeReview"] = [](const Json&) { return ServerAnswer::refused("bridge_busy"); };
  EXPECT_EQ(arm(), fail("bridge_busy"));
  EXPECT_EQ(server.payloads("live.orderResumeReview").size(), 2U) << "tried once more after 1 s";
  EXPECT_EQ(counters.fallback_calls, 2U);
  EXPECT_FALSE(live->state().arming);
  EXPECT_EQ(stored_records().size(), 1U) << "nothing set aside";
}

TEST_F(ResumeReview, QuarantinesAReviewThatDoesNotApplyAndStillArms) {
  const Record first = stored("first", std::string(32, 'c'));
  const Record second = stored("second", std::string(32, 'd'));
  leave_on_disk({first, second});
  reviews.knows(first, "31");
  reviews.knows(second, "32");
  reviews.review_of("second")["settlementVerified"] = true;
  ASSERT_TRUE(arm());
  EXPECT_EQ(stored_records(), std::vector<Record>{first});
  EXPECT_EQ(files_in("quarantine").size(), 1U);
  EXPECT_EQ(counters.quarantined, 0U) << "set aside by the completion, which does not count it";
}

TEST_F(ResumeReview, ReceiptsAReviewOnceAndRefusesAnotherUnderTheSameId) {
  const Record order = stored("order", std::string(32, 'c'));
  leave_on_disk({order});
  reviews.knows(order, "51");
  ASSERT_TRUE(arm());
  ASSERT_EQ(resume_receipt_count(), 1U);

  // Reviewed again as before: the receipt it has stands for it.
  ASSERT_TRUE(arm());
  EXPECT_EQ(resume_receipt_count(), 1U);

  // The same review id on another review would let one review resume the order twice.
  reviews.review_of("order")["reviewedAt"] = "2024-05-01T02:59:58Z";
  EXPECT_EQ(arm(), fail("live_execution_reconciliation_required"));
  EXPECT_FALSE(live->state().arming);
  EXPECT_EQ(resume_receipt_count(), 1U);
}

TEST_F(ResumeReview, InstallsNothingWhenTheStoreNoLongerMatchesTheReview) {
  const Record first = stored("first", std::string(32, 'c'));
  leave_on_disk({first});
  reviews.knows(first, "41");
  int reads = 0;
  server.handlers["live.executionResumeContext"] = [&](const Json&) {
    if (++reads == 2) record_order("late");
    return ServerAnswer::ok(reviews.context);
  };
  EXPECT_EQ(arm(), fail("live_execution_reconciliation_required"));
  EXPECT_FALSE(live->state().arming);
  EXPECT_EQ(resume_receipt_count(), 0U);

  reads = 0;
  server.handlers["live.executionResumeContext"] = [&](const Json&) {
    // Closing the window moves the generation on as well; this shows the check of its own.
    if (++reads == 2) live->state().vendor_open = false;
    return ServerAnswer::ok(reviews.context);
  };
  EXPECT_EQ(arm(), fail("live_vendor_closed"));
  EXPECT_EQ(resume_receipt_count(), 0U);
}

}  // namespace
}  // namespace quorvane
