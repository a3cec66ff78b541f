#include "orders/send.h"

#include <gtest/gtest.h>

#include "base/async.h"
#include "orders/codes.h"
#include "orders/relay.h"
#include "orders/testing/order_fixture.h"

namespace quorvane {
namespace {

std::string outcome(const Result<Json>& result) { return result ? result->dump() : result.error(); }

class SendTest : public OrderFixture, public testing::Test {};

TEST_F(SendTest, RecordsTheOrderBeforeThePageSeesItAndRelaysItOnce) {
  Arming& arming = arm();
  arming.uid = "player.1";
  std::vector<std::vector<std::string>> files_when_relayed;
  window->page = [&](const std::string&) {
    files_when_relayed.push_back(files_on_disk());
    return "\"relayed\"";
  };
  OrderRequest order = relay_bet();
  order.round_id = "77";
  EXPECT_EQ(outcome(send(order)), "null");

  ASSERT_EQ(files_when_relayed.size(), 1);
  ASSERT_EQ(files_when_relayed[0].size(), 2);  // The record beside the store's lock.
  const std::string record_name =
      files_when_relayed[0][0] == "execution.lock" ? files_when_relayed[0][1] : files_when_relayed[0][0];
  const Result<Record> record = record_from_value(Json::parse(*files.content(samples::store_folder / record_name)));
  ASSERT_TRUE(record);
  EXPECT_EQ(record->binding, arming.binding);
  EXPECT_EQ(record->order_id, "order-1");
  EXPECT_EQ(record->round_id, "77");
  EXPECT_EQ(record->server_order_id, std::nullopt);
  EXPECT_EQ(window->scripts, std::vector<std::string>{order_relay_script({{"orderId", "order-1"},
                                                                          {"tableId", "spd_1"},
                                                                          {"side", "P"},
                                                                          {"amount", 1000},
                                                                          {"roundId", "77"},
                                                                          {"uid", "player.1"}})});
  ASSERT_EQ(arming.pending_orders.size(), 1);
  EXPECT_EQ(arming.pending_orders[0].order_id, "order-1");
  EXPECT_EQ(arming.last_dispatch_at, loop.now());
  EXPECT_EQ(arming.session_charged, 1'000);
  EXPECT_EQ(batch_reviews, 1);
  // The same order again is a duplicate that the store refuses, and then the store takes no order at all.
  EXPECT_EQ(outcome(send(order)), errors::live_execution_reconciliation_required);
  EXPECT_EQ(window->scripts.size(), 1);
  EXPECT_EQ(outcome(send(relay_bet("order-2", "spd_2"))), errors::live_execution_storage_unavailable);
}

TEST_F(SendTest, RefusesBeforeAdmissionAndChargesNothing) {
  struct Case {
    std::string name;
    std::function<void(OrderFixture&, OrderRequest&)> set_up;
    std::string_view code;
    bool arming_dropped = false;
  };
  const std::vector<Case> cases = {
      {"a copy order", [](OrderFixture&, OrderRequest& o) { o.order_id = "copy-x", o.amount = 7; },
       errors::copy_native_required},
      {"a malformed order", [](OrderFixture&, OrderRequest& o) { o.amount = 1'050; }, errors::live_invalid_order},
      {"feed protection held", [](OrderFixture& t, OrderRequest&) { t.live.state().feed_protection_held = true; },
       errors::live_feed_protection_held},
      {"the vendor window closed", [](OrderFixture& t, OrderRequest&) { t.live.state().vendor_open = false; },
       errors::live_vendor_closed, true},
      {"a blocked store", [](OrderFixture& t, OrderRequest&) { (*t.live.store.lock())->block(); },
       errors::live_execution_storage_unavailable},
      {"a cap", [](OrderFixture&, OrderRequest& o) { o.amount = 10'100; }, errors::live_cap_per_bet},
      {"a loss limit",
       [](OrderFixture& t, OrderRequest&) {
         t.live.state().arming->loss_limit = 1, t.live.state().arming->realized_profit = -1;
       },
       errors::live_loss_limit, true},
  };
  for (const Case& refused : cases) {
    OrderFixture fresh;
    fresh.arm();
    OrderRequest order = relay_bet();
    refused.set_up(fresh, order);
    const Result<Json> result = fresh.send(order);
    EXPECT_EQ(outcome(result), refused.code) << refused.name;
    EXPECT_EQ(!fresh.live.state().arming, refused.arming_dropped) << refused.name;
    if (fresh.live.state().arming) EXPECT_EQ(fresh.live.state().arming->session_charged, 0) << refused.name;
    EXPECT_EQ(fresh.files_on_disk(), std::vector<std::string>{"execution.lock"}) << refused.name;
    EXPECT_TRUE(fresh.window->scripts.empty()) << refused.name;
  }
  EXPECT_EQ(outcome(loop.run(live_send(services(), relay_bet(), std::nullopt, "b"))), errors::live_binding_required);
  EXPECT_EQ(outcome(loop.run(live_send(services(), relay_bet(), "s", "b"))), errors::live_not_armed);
  arm();
  EXPECT_EQ(outcome(loop.run(live_send(services(), relay_bet(), binding().session, "other"))),
            errors::live_binding_mismatch);
  // A refused vendor window drops the arming, and the next order finds none.
  arm();
  live.state().vendor_open = false;
  EXPECT_EQ(outcome(send(relay_bet())), errors::live_vendor_closed);
  live.state().vendor_open = true;
  EXPECT_EQ(outcome(loop.run(live_send(services(), relay_bet(), "s", "b"))), errors::live_not_armed);
}

TEST_F(SendTest, TwoOrdersReachThePageAtLeast200MsApart) {
  arm();
  std::vector<Instant> relayed;
  window->page = [&](const std::string&) {
    relayed.push_back(loop.now());
    return "\"relayed\"";
  };
  const auto first = start_send(relay_bet("order-1", "spd_1"));
  const auto second = start_send(relay_bet("order-2", "spd_2"));
  loop.advance(1s);
  ASSERT_TRUE(*first && *second);
  EXPECT_EQ(outcome(**first), "null");
  EXPECT_EQ(outcome(**second), "null");
  ASSERT_EQ(relayed.size(), 2);
  EXPECT_GE(relayed[1] - relayed[0], 200ms);
}

TEST_F(SendTest, TheTwentyFifthOrderInFlightFindsNoPermit) {
  arm({.max_tables = 60, .max_round_exposure = 600'000});
  const Promise<> pressing(loop);
  evolution = [&](std::shared_ptr<Window>, EvolutionOrder, EvolutionDispatchSteps) -> Task<Result<>> {
    co_await pressing.wait();
    co_return Result<>();
  };
  std::vector<std::shared_ptr<std::optional<Result<Json>>>> sent;
  for (int index = 0; index < 24; ++index) {
    OrderRequest order = relay_bet("order-" + std::to_string(index), "evo_t" + std::to_string(index));
    sent.push_back(start_send(order));
  }
  EXPECT_EQ(outcome(send(relay_bet("order-24", "evo_t24"))), errors::live_queue_full);
  EXPECT_TRUE(std::ranges::none_of(sent, [](const auto& slot) { return slot->has_value(); }));
  pressing.resolve();
  loop.advance(10s);
}

TEST_F(SendTest, AClosedBetWindowAtTheGateGivesTheChargeBack) {
  Arming& arming = arm();
  OrderRequest order = relay_bet();
  order.window_ms = 0;
  EXPECT_EQ(outcome(send(order)), errors::live_bet_window_closed);
  EXPECT_EQ(arming.session_charged, 0);
  EXPECT_TRUE(arming.dispatch_times.empty());
  EXPECT_TRUE(arming.open_orders.empty());
  EXPECT_EQ(files_on_disk(), std::vector<std::string>{"execution.lock"});
}

// A disk that takes its time can carry an order past its bet window while its record is written: the order is then
// not sent, its record gets a receipt that says so, and its charge comes back.
TEST_F(SendTest, AnOrderWhoseBetWindowClosedWhileItWasRecordedIsNotSent) {
  Arming& arming = arm();
  files.failure = [&](std::string_view operation, const Path& path) -> std::optional<IoError> {
    if (operation == "create_flushed" && path.filename().string().starts_with(record_prefix)) loop.block_for(5s);
    return std::nullopt;
  };
  OrderRequest order = relay_bet();
  order.window_ms = 4'000;
  EXPECT_EQ(outcome(send(order)), errors::live_bet_window_closed);
  EXPECT_TRUE(window->scripts.empty());
  EXPECT_EQ(arming.session_charged, 0);
  const auto store = live.store.lock();
  ASSERT_TRUE(store);
  ASSERT_EQ((*store)->no_dispatch_receipts().size(), 1);
  EXPECT_EQ((*store)->no_dispatch_receipts()[0].value.reason, errors::live_bet_window_closed);
}

// An order held up on its way (a slow connection host, a page that hung) may arrive when its round is over: pressed
// then, it would stake the round open now. Neither road records or sends it, and its charge comes back.
TEST_F(SendTest, AnOrderForARoundThatThePageReportedOverIsNotSent) {
  Arming& arming = arm();
  std::size_t pressed = 0;
  evolution = [&](std::shared_ptr<Window>, EvolutionOrder, EvolutionDispatchSteps steps) -> Task<Result<>> {
    CO_TRY(steps.before_press());
    pressed++;
    co_return Result<>();
  };
  live.state().table_rounds["evo_a"] = {.open = "eui_10", .finished = "eui_9"};
  live.state().table_rounds["spd_1"] = {.open = std::nullopt, .finished = "7"};
  const auto late = [](std::string table, std::string round) {
    OrderRequest order = relay_bet("late-" + table, table);
    order.round_id = std::move(round);
    return order;
  };
  EXPECT_EQ(outcome(send(late("evo_a", "eui_9"))), errors::live_bet_window_closed);
  EXPECT_EQ(outcome(send(late("spd_1", "7"))), errors::live_bet_window_closed);
  EXPECT_EQ(pressed, 0);
  EXPECT_TRUE(window->scripts.empty());
  EXPECT_EQ(arming.session_charged, 0);
  EXPECT_EQ(files_on_disk(), std::vector<std::string>{"execution.lock"});
  // The round open now takes its order.
  EXPECT_EQ(outcome(send(late("evo_a", "eui_10"))), "null");
  EXPECT_EQ(pressed, 1);
}

TEST_F(SendTest, AnArmingReplacedMeanwhileGetsNothingBack) {
  arm();
  // The first order holds the dispatch lock while the second waits for it.
  const Promise<> pressing(loop);
  evolution = [&](std::shared_ptr<Window>, EvolutionOrder, EvolutionDispatchSteps steps) -> Task<Result<>> {
    co_await pressing.wait();
    co_return steps.before_press();
  };
  const auto first = start_send(relay_bet("order-1", "evo_a"));
  const auto second = start_send(relay_bet("order-2", "spd_1"));
  Arming& replaced = arm();
  pressing.resolve();
  loop.advance(1s);
  ASSERT_TRUE(*first && *second);
  EXPECT_EQ(outcome(**first), errors::live_not_armed);
  EXPECT_EQ(outcome(**second), errors::live_not_armed);
  EXPECT_EQ(replaced.session_charged, 0);
  EXPECT_TRUE(replaced.dispatch_times.empty());
  EXPECT_EQ(files_on_disk(), std::vector<std::string>{"execution.lock"});
}

TEST_F(SendTest, AnEndedBridgeSessionKeepsTheCharge) {
  Arming& arming = arm();
  bridge.session->close(CloseReason::parent_shutdown);
  loop.run(bridge.session->closed());
  EXPECT_EQ(outcome(send(relay_bet())), bridge_error::session_closed);
  EXPECT_EQ(arming.session_charged, 1'000);
  EXPECT_TRUE(window->scripts.empty());
  EXPECT_EQ(files_on_disk(), std::vector<std::string>{"execution.lock"});
}

TEST_F(SendTest, AHandOverThatTheWebviewRefusesEndsAsUnknownAndTheRecordStays) {
  Arming& arming = arm();
  window->hand_over_refusal = "too many commands in flight";
  EXPECT_EQ(outcome(send(relay_bet())), errors::live_dispatch_unknown);
  ASSERT_EQ(failures.size(), 1);
  EXPECT_EQ(failures[0].flow, "live_order");
  EXPECT_EQ(failures[0].stage, "dispatch");
  EXPECT_EQ(failures[0].reason, "eval_failed");
  EXPECT_EQ(failures[0].fields.back(), (std::pair<std::string, Json>{"error", "too many commands in flight"}));
  // It may have gone out for all the program knows: the charge, the pending entry and the record stay.
  EXPECT_EQ(arming.session_charged, 1'000);
  EXPECT_EQ(arming.pending_orders.size(), 1);
  EXPECT_EQ(files_on_disk().size(), 2);
  EXPECT_EQ((*live.store.lock())->no_dispatch_receipts().size(), 0);
  EXPECT_TRUE(window->scripts.empty());
}

TEST_F(SendTest, AnAnswerLostAfterTheHandOverIsReported) {
  Arming& arming = arm();
  window->page = [](const std::string&) { return fail(EvalError::callback); };
  EXPECT_EQ(outcome(send(relay_bet())), "null");
  ASSERT_EQ(failures.size(), 1);
  EXPECT_EQ(failures[0].reason, "eval_failed");
  EXPECT_EQ(failures[0].fields.back(), (std::pair<std::string, Json>{"error", "eval_callback"}));
  EXPECT_EQ(arming.pending_orders.size(), 1);
  EXPECT_EQ(files_on_disk().size(), 2);
}

TEST_F(SendTest, TheEvolutionRoadGivesBackWhatItCannotPress) {
  Arming& arming = arm();
  OrderRequest cancel{.order_id = "cancel-1", .table_id = "evo_a", .cancel = true};
  EXPECT_EQ(outcome(send(cancel)), errors::evo_cancel_unsupported);
  EXPECT_TRUE(arming.dispatch_times.empty());

  std::vector<EvolutionOrder> pressed;
  evolution = [&](std::shared_ptr<Window> shown, EvolutionOrder order, EvolutionDispatchSteps steps) -> Task<Result<>> {
    EXPECT_TRUE(shown);
    pressed.push_back(order);
    CO_TRY(steps.before_press());
    steps.after_dispatch();
    co_return Result<>();
  };
  OrderRequest order = relay_bet("order-1", "evo_a");
  order.round_id = "eui_9";
  order.window_ms = 4'000;
  const Instant admitted = loop.now();
  EXPECT_EQ(outcome(send(order)), "null");
  ASSERT_EQ(pressed.size(), 1);
  EXPECT_EQ(pressed[0].deadline, admitted + 4s);
  EXPECT_TRUE(pressed[0].keep_margin);
  EXPECT_EQ(pressed[0].round_id, "eui_9");
  EXPECT_EQ(arming.session_charged, 1'000);
  EXPECT_EQ(files_on_disk().size(), 2);
  EXPECT_EQ(batch_reviews, 1);
}

}  // namespace
}  // namespace quorvane
