/*
 * Holds `valid_live_order` to a table of small changes to one valid relay bet, and the JSON
 * reading of `OrderRequest` to its own keys and number types. The first test looks at form alone,
 * on orders built in code; the second at what can be read at all, before any rule of form applies.
 */
#include "orders/order_request.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

// The smallest stake allowed, with no cancel, window or round. It must itself stay valid: if it
// did not, the refused cases below would pass whatever their change did.
OrderRequest relay_bet() { return {.order_id = "o-1", .table_id = "spd_1", .side = "B", .amount = 1'000}; }

TEST(OrderRequestTest, TheFormOfAnOrder) {
  struct Case {
    std::string name;
    std::function<void(OrderRequest&)> change;
    bool valid;
  };
  // Moves the order to an Evolution table and sets its round, where nullopt leaves the order
  // without one.
  const auto evolution = [](std::optional<std::string> round) {
    return [round](OrderRequest& order) { order.table_id = "evo_a", order.round_id = round; };
  };
  // The amounts separate the rules: 1,050 is in range but off the step of 100, while 100,000,100
  // is on the step but above the maximum.
  const std::vector<Case> cases = {
      {"a relay bet", {}, true},
      {"the largest amount", [](OrderRequest& o) { o.amount = 100'000'000; }, true},
      {"999", [](OrderRequest& o) { o.amount = 999; }, false},
      {"1,050", [](OrderRequest& o) { o.amount = 1'050; }, false},
      {"100,000,100", [](OrderRequest& o) { o.amount = 100'000'100; }, false},
      {"-1,000", [](OrderRequest& o) { o.amount = -1'000; }, false},
      {"no amount", [](OrderRequest& o) { o.amount.reset(); }, false},
      {"a tie", [](OrderRequest& o) { o.side = "T"; }, false},
      {"a lower-case side", [](OrderRequest& o) { o.side = "b"; }, false},
      {"a cancel", [](OrderRequest& o) { o.cancel = true, o.side.reset(), o.amount.reset(); }, true},
      {"a cancel with a side", [](OrderRequest& o) { o.cancel = true, o.amount.reset(); }, false},
      {"a cancel with an amount", [](OrderRequest& o) { o.cancel = true, o.side.reset(); }, false},
      {"cancel false", [](OrderRequest& o) { o.cancel = false; }, true},
      {"an order id of 65", [](OrderRequest& o) { o.order_id = std::string(65, 'o'); }, false},
      {"an order id with a dot", [](OrderRequest& o) { o.order_id = "o.1"; }, false},
      {"an empty table", [](OrderRequest& o) { o.table_id = ""; }, false},
      {"32 digits of round", [](OrderRequest& o) { o.round_id = std::string(32, '7'); }, true},
      {"33 digits of round", [](OrderRequest& o) { o.round_id = std::string(33, '7'); }, false},
      {"a lettered relay round", [](OrderRequest& o) { o.round_id = "eui_1"; }, false},
      {"\"evo_\" alone is a relay table", [](OrderRequest& o) { o.table_id = "evo_", o.round_id = "12"; }, true},
      {"an Evolution round", evolution("eui_a"), true},
      {"\"eui_\" alone", evolution("eui_"), false},
      {"digits on Evolution", evolution("12"), false},
      {"no round on Evolution", evolution(std::nullopt), true},
  };
  for (const Case& tried : cases) {
    OrderRequest order = relay_bet();
    // The unchanged bet has an empty function, and calling that would throw.
    if (tried.change) tried.change(order);
    EXPECT_EQ(valid_live_order(order).has_value(), tried.valid) << tried.name;
  }
}

TEST(OrderRequestTest, ReadsOnlyItsOwnKeysWithNullAsAbsent) {
  const Result<OrderRequest> read = read_json<OrderRequest>(Json::parse(
      R"({"orderId":"o","tableId":"t","side":null,"amount":1000,"cancel":null,"windowMs":5,"roundId":null})"));
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, (OrderRequest{.order_id = "o", .table_id = "t", .amount = 1'000, .window_ms = 5}));
  // An unknown key, a fraction, a negative window, a missing table, and an amount one above the
  // largest int64, which must be refused and not wrap.
  for (const char* refused :
       {R"({"orderId":"o","tableId":"t","uid":"u"})", R"({"orderId":"o","tableId":"t","amount":1.5})",
        R"({"orderId":"o","tableId":"t","windowMs":-1})", R"({"orderId":"o"})",
        R"({"orderId":"o","tableId":"t","amount":9223372036854775808})"}) {
    EXPECT_FALSE(read_json<OrderRequest>(Json::parse(refused))) << refused;
  }
}

}  // namespace
}  // namespace quorvane
