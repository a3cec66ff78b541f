#include "orders/report.h"

#include <gtest/gtest.h>

#include "orders/codes.h"
#include "orders/limits.h"
#include "orders/testing/order_fixture.h"

namespace quorvane {
namespace {

std::string outcome(const Result<>& result) { return result ? "ok" : result.error(); }

class ReportTest : public OrderFixture, public testing::Test {
 protected:
  // An order admitted and handed to dispatch, as `live_send` leaves it.
  void dispatched(const std::string& order_id, const std::string& table) {
    Arming& arming = *live.state().arming;
    const OrderRequest order = relay_bet(order_id, table);
    const OrderTicket ticket = check_order_caps(arming, order, 0, loop.now()).value();
    remember_pending_order(arming, order, ticket, loop.now());
  }

  OrderReport report(std::string order_id, std::string status) {
    const Binding& bound = binding();
    return {std::move(order_id), std::move(status), bound.bridge, bound.session, bound.execution};
  }
};

TEST_F(ReportTest, OnlyAnOrderThatWasNotPlacedGetsItsChargeBackAndOnlyOnce) {
  for (const char* status : {"no_uid", "locked", "no_round", "no_socket", "send_failed", "stale_round", "already_sent",
                             "sent", "acked", "rejected", "No_socket"}) {
    Arming& arming = arm();
    dispatched("order-1", "spd_1");
    dispatched("order-2", "spd_2");
    EXPECT_EQ(outcome(live_report_order(live, report("order-1", status))), "ok") << status;
    EXPECT_EQ(outcome(live_report_order(live, report("order-1", "no_socket"))), "ok") << status;
    const bool returned = returns_charge(status);
    EXPECT_EQ(arming.session_charged, returned ? 1'000 : 2'000) << status;
    EXPECT_EQ(arming.open_orders.contains("spd_1"), !returned) << status;
    ASSERT_EQ(arming.pending_orders.size(), 1) << status;
    EXPECT_EQ(arming.pending_orders[0].order_id, "order-2") << status;
  }
}

TEST_F(ReportTest, AReportMustNameTheArmingInForce) {
  EXPECT_EQ(outcome(live_report_order(live, {"order-1", "no_socket", bridge_session, "s", "b"})),
            errors::live_binding_required);
  Arming& arming = arm();
  dispatched("order-1", "spd_1");
  struct Case {
    std::string name;
    std::function<void(OrderReport&)> change;
    std::string_view code;
  };
  const std::vector<Case> cases = {
      {"no binding id", [](OrderReport& r) { r.binding_id.reset(); }, errors::live_binding_required},
      {"another bridge session", [](OrderReport& r) { r.bridge_session_id = "other"; }, errors::live_binding_mismatch},
      {"another session", [](OrderReport& r) { r.session_id = std::string(32, 'f'); }, errors::live_binding_mismatch},
      {"another binding", [](OrderReport& r) { r.binding_id = "other"; }, errors::live_binding_mismatch},
  };
  for (const Case& refused : cases) {
    OrderReport tried = report("order-1", "no_socket");
    refused.change(tried);
    EXPECT_EQ(outcome(live_report_order(live, tried)), refused.code) << refused.name;
  }
  EXPECT_EQ(arming.pending_orders.size(), 1);
  EXPECT_EQ(arming.session_charged, 1'000);
}

TEST_F(ReportTest, AnOrderPendingSixtySecondsIsForgottenWithItsCharge) {
  Arming& arming = arm();
  dispatched("order-1", "spd_1");
  loop.advance(60s);
  EXPECT_EQ(outcome(live_report_order(live, report("order-1", "no_socket"))), "ok");
  EXPECT_TRUE(arming.pending_orders.empty());
  EXPECT_EQ(arming.session_charged, 1'000);
}

}  // namespace
}  // namespace quorvane
