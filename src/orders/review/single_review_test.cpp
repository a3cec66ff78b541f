#include "orders/review/single_review.h"

#include <gtest/gtest.h>

#include "orders/testing/orders_world.h"
#include "orders/testing/review_server.h"
#include "orders/testing/server_records.h"

namespace quorvane {
namespace {

class SingleReview : public OrdersWorld, public testing::Test {
 protected:
  Result<Json> ask(const Record& record) {
    calls = 0;
    return run(review_single_order(*bridge, bridge_session, record, calls, [this](LiveFailure failure) {
      failures.push_back({failure.flow, failure.stage, failure.reason, failure.fields});
    }));
  }

  ReviewServer reviews{server};
  std::uint32_t calls = 0;
};

TEST_F(SingleReview, AsksForTheReviewOfALinkedOrderAtOnce) {
  Record linked = samples::record("linked");
  linked.server_order_id = std::string(32, 'c');
  reviews.knows(linked, "1");
  const auto review = ask(linked);
  ASSERT_TRUE(review) << review.error();
  EXPECT_EQ(*review, reviews.review_of("linked"));
  EXPECT_EQ(calls, 1U);
  EXPECT_TRUE(server.payloads("live.orderReconciliationByClient").empty());

  reviews.review_of("linked")["order"]["id"] = std::string(32, 'd');
  EXPECT_EQ(ask(linked), fail("live_execution_reconciliation_required")) << "a review of another order";
}

TEST_F(SingleReview, LinksAnUnlinkedOrderFirst) {
  const Record unlinked = samples::record("unlinked");
  reviews.knows(unlinked, "2");
  ASSERT_TRUE(ask(unlinked));
  EXPECT_EQ(calls, 2U);
  EXPECT_EQ(server.payloads("live.orderResumeReview"),
            std::vector<Json>{Json({{"id", samples::session}, {"orderId", ReviewServer::linked_id(unlinked)}})});

  server.handlers["live.orderReconciliationByClient"] = [&](const Json&) {
    Record linked = unlinked;
    linked.server_order_id = ReviewServer::linked_id(unlinked);
    ReconciliationOrder order = samples::server_order(linked);
    order.status = "sent";
    order.acked_amount.reset();
    return ServerAnswer::ok(server_records::reconciliation(linked, order));
  };
  EXPECT_EQ(ask(unlinked), fail("live_execution_reconciliation_required"));
  EXPECT_EQ(calls, 1U);
  EXPECT_EQ(take_failures(),
            (std::vector<RecordedFailure>{{"live_review",
                                           "single",
                                           "resolve_failed",
                                           {{"code", "not_acked"}, {"amount", 10'000}, {"ackedAmount", nullptr}}}}));

  server.handlers["live.orderReconciliationByClient"] = [](const Json&) {
    return ServerAnswer::refused("bridge_busy");
  };
  EXPECT_EQ(ask(unlinked), fail("bridge_busy")) << "passed on as it came";
}

}  // namespace
}  // namespace quorvane
