#include "orders/copy/copy_flow.h"

#include <gtest/gtest.h>

#include <functional>

#include "base/ids.h"
#include "base/text.h"
#include "orders/copy/copy_command.h"
#include "orders/testing/orders_world.h"
#include "webview/testing/fake_webview.h"

namespace quorvane {
namespace {

const std::string server_order_id(32, '1');
const std::string tie_server_order_id(32, '2');
constexpr std::uint64_t delivery = 7;

// The copy server as the flow meets it: a delivery of 2,000 on the banker of spd_1, round 123, with 8 s left by the
// server's own clock, which runs far from the local one.
struct CopyServer {
  void install(FakeServer& server) {
    server.handlers["live.copyClaim"] = [this](const Json&) { return ServerAnswer::ok(claim, claim_delay); };
    server.handlers["live.feedProtection.get"] = [this](const Json&) { return ServerAnswer::ok(feed); };
    server.handlers["live.copyIntent"] = [this](const Json& payload) {
      Json reply = intent;
      if (payload.at("body").at("tie").is_null()) reply["tieOrder"] = nullptr;
      return ServerAnswer::ok(reply);
    };
  }

  void with_tie(std::uint64_t amount = 1'000) {
    claim["tieAmount"] = amount;
    intent["tieOrder"] = {{"id", tie_server_order_id},
                          {"sessionId", samples::session},
                          {"clientOrderId", "copy-7-t"},
                          {"tableId", "spd_1"},
                          {"roundId", "123"},
                          {"side", "T"},
                          {"amount", amount},
                          {"cancel", false},
                          {"status", "intent"}};
  }

  Json order = {{"orderId", "copy-7"}, {"tableId", "spd_1"}, {"roundId", "123"}, {"side", "B"}, {"amount", 2'000}};
  Json claim = {{"deliveryId", delivery},
                {"claimId", "claim-70"},
                {"state", "claimed"},
                {"sessionId", samples::session},
                {"order", order},
                {"tieAmount", nullptr},
                {"expiresAt", "2024-05-01T03:00:08Z"},
                {"serverTime", "2024-05-01T03:00:00Z"}};
  Duration claim_delay{};
  Json feed = {{"sessionId", samples::session},
               {"enabled", false},
               {"mode", "legacy_unverified"},
               {"newExposureBlocked", false},
               {"serverTime", "2024-05-01T03:00:00Z"}};
  Json intent = {{"deliveryId", delivery},
                 {"authority", "copy_intent"},
                 {"sessionId", samples::session},
                 {"maySend", true},
                 {"order",
                  {{"id", server_order_id},
                   {"clientOrderId", "copy-7"},
                   {"sessionId", samples::session},
                   {"tableId", "spd_1"},
                   {"roundId", "123"},
                   {"side", "B"},
                   {"amount", 2'000},
                   {"cancel", false},
                   {"status", "intent"}}},
                 {"tieOrder", nullptr}};
};

class CopyFlow : public OrdersWorld, public testing::Test {
 public:
  CopyFlow() {
    copies.install(server);
    loop.set_unix_ms(1'900'000'000'000);
    window->page = [this](const std::string& script) -> std::optional<EvalResult> {
      relayed.push_back(script);
      return "\"relayed\"";
    };
    arm();
  }

  void arm() {
    LiveState& state = live->state();
    Arming arming;
    arming.binding = samples::binding();
    arming.binding->bridge = bridge_session;
    arming.binding->execution = new_uuid();
    arming.binding->epoch = state.generation;
    arming.uid = "player-1";
    arming.per_bet = 10'000;
    arming.max_tables = 3;
    arming.max_round_exposure = 30'000;
    arming.armed_at = arming.last_activity = loop.now();
    arming.generation = ++state.arming_counter;
    state.arming = std::move(arming);
  }

  CopyServices services() {
    return {.live = *live,
            .bridge = *bridge,
            .vendor_window = [this]() -> std::shared_ptr<Window> { return webview.window("live-vendor"); },
            .demo_mode_enabled = [this] { return demo_mode; },
            .evolution =
                [this](std::shared_ptr<Window> shown, EvolutionOrder order, EvolutionDispatchSteps steps) {
                  return press(std::move(shown), std::move(order), std::move(steps));
                },
            .after_dispatch = [this](const std::string&) { ++dispatched; }};
  }

  Task<Result<>> press(std::shared_ptr<Window> shown, EvolutionOrder order, EvolutionDispatchSteps steps) {
    pressed.push_back(order);
    if (!shown) {
      steps.release_charge();
      co_return fail(std::string("not_evo_window"));
    }
    CO_TRY(steps.before_press());
    co_return Result<>();
  }

  Result<Json> copy(CopyRequest request = {.session_id = samples::session, .delivery_id = delivery}) {
    return run(live_copy_send(services(), bridge_session, std::move(request)));
  }

  // The charges of the arming, which every give-up leaves as they were.
  void expect_nothing_charged(const std::string& why) {
    ASSERT_TRUE(live->state().arming) << why;
    const Arming& arming = *live->state().arming;
    EXPECT_EQ(arming.session_charged, 0) << why;
    EXPECT_EQ(arming.day_charged, 0) << why;
    EXPECT_TRUE(arming.open_orders.empty()) << why;
    EXPECT_TRUE(arming.dispatch_times.empty()) << why;
    EXPECT_TRUE(arming.pending_orders.empty()) << why;
    EXPECT_TRUE(arming.round_exposure.empty()) << why;
  }

  Json intent_order() const { return server.payloads("live.copyIntent").back().at("body").at("order"); }

  FakeWebview webview{loop};
  std::shared_ptr<FakeWindow> window = webview.add_window("live-vendor", "https://play.speed-baccarat.test/");
  CopyServer copies;
  std::vector<std::string> relayed;
  std::vector<EvolutionOrder> pressed;
  bool demo_mode = true;
  int dispatched = 0;
};

TEST_F(CopyFlow, RecordsTheCopyOrderAndHandsItToTheRelay) {
  const auto result = copy();
  ASSERT_TRUE(result) << result.error();
  // The result names the server's id of the order, under which its later statuses are reported.
  Json order = copies.order;
  order["id"] = server_order_id;
  EXPECT_EQ(*result, Json({{"deliveryId", delivery}, {"state", "relay_submitted"}, {"order", order}}));
  EXPECT_EQ(server.payloads("live.copyClaim"),
            std::vector<Json>{Json({{"id", samples::session}, {"deliveryId", delivery}})});
  const auto records = stored_records();
  ASSERT_EQ(records.size(), 1U);
  EXPECT_EQ(records[0].order_id, "copy-7");
  EXPECT_EQ(records[0].server_order_id, server_order_id);
  EXPECT_EQ(records[0].amount, 2'000);
  ASSERT_EQ(relayed.size(), 1U);
  EXPECT_TRUE(
      contains(relayed[0],
               R"({"amount":2000,"orderId":"copy-7","roundId":"123","side":"B","tableId":"spd_1","uid":"player-1"})"));
  const Arming& arming = *live->state().arming;
  EXPECT_EQ(arming.session_charged, 2'000);
  ASSERT_EQ(arming.pending_orders.size(), 1U);
  EXPECT_EQ(arming.pending_orders[0].order_id, "copy-7");
  EXPECT_EQ(arming.last_dispatch_at, loop.now());
  EXPECT_EQ(dispatched, 1);
}

TEST_F(CopyFlow, SendsTheTieLegWithItsOwnRecord) {
  copies.with_tie();
  const auto result = copy();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->at("tieOrder"),
            Json({{"clientOrderId", "copy-7-t"}, {"side", "T"}, {"id", tie_server_order_id}, {"amount", 1'000}}));
  EXPECT_EQ(server.payloads("live.copyIntent").back().at("body").at("tie"),
            Json({{"orderId", "copy-7-t"}, {"amount", 1'000}}));
  const auto records = stored_records();
  ASSERT_EQ(records.size(), 2U);
  EXPECT_EQ(records[1].order_id, "copy-7-t");
  EXPECT_EQ(records[1].side, "T");
  EXPECT_EQ(records[1].round_id, "123");
  EXPECT_EQ(records[1].server_order_id, tie_server_order_id);
  ASSERT_EQ(relayed.size(), 1U);
  EXPECT_TRUE(contains(relayed[0], R"("tie":{"amount":1000,"orderId":"copy-7-t"})"));
  EXPECT_EQ(live->state().arming->session_charged, 3'000);

  // A delivery whose tie the server does not take goes out alone, charged for itself.
  empty_store();
  arm();
  copies.claim["deliveryId"] = 8;
  copies.claim["order"]["orderId"] = "copy-8";
  copies.intent["deliveryId"] = 8;
  copies.intent["order"]["clientOrderId"] = "copy-8";
  copies.intent["order"]["id"] = std::string(32, '3');
  copies.claim["order"]["roundId"] = copies.intent["order"]["roundId"] = "124";
  server.handlers["live.copyIntent"] = [&](const Json&) {
    Json reply = copies.intent;
    reply["tieOrder"] = nullptr;
    return ServerAnswer::ok(reply);
  };
  ASSERT_TRUE(copy({.session_id = samples::session, .delivery_id = 8}));
  EXPECT_EQ(live->state().arming->session_charged, 2'000);
  ASSERT_EQ(stored_records().size(), 1U);
  EXPECT_EQ(stored_records()[0].order_id, "copy-8");
  EXPECT_FALSE(contains(relayed.back(), "\"tie\""));
}

// The tie leg is checked with its order: neither goes out when either may not.
TEST_F(CopyFlow, RecordsAndChecksTheTieLegWithItsOrder) {
  // A tie order id that the store holds already would be a second tie bet: the store takes no order after it.
  copies.with_tie();
  {
    const LockedStore store = *live->store.lock();
    (void)write_order_record(*store, *live->state().arming->binding, samples::order("copy-7-t", "spd_2", "9"),
                             std::nullopt);
  }
  EXPECT_EQ(copy(), fail("live_execution_reconciliation_required"));
  expect_nothing_charged("the tie is recorded already");
  EXPECT_EQ(stored_records().size(), 1U);
  EXPECT_TRUE((*live->store.lock())->is_blocked());
  const std::vector<RecordedFailure> told = take_failures();
  EXPECT_TRUE(std::ranges::any_of(told, [](const RecordedFailure& failure) {
    return failure.flow == "live_store" && failure.stage == "check_dispatch" && failure.reason == "duplicate_tie";
  }));

  // A disk slow enough to carry the pair past its window: both records say that they were not sent.
  empty_store();
  arm();
  files.failure = [&](std::string_view operation, const Path& path) -> std::optional<IoError> {
    if (operation == "create_flushed" && path.filename().string().starts_with(record_prefix)) loop.block_for(5s);
    return std::nullopt;
  };
  EXPECT_EQ(copy(), fail("live_bet_window_closed"));
  expect_nothing_charged("the window closed while the pair was recorded");
  EXPECT_TRUE(relayed.empty());
  const LockedStore store = *live->store.lock();
  ASSERT_EQ(store->no_dispatch_receipts().size(), 2U);
  for (const auto& receipt : store->no_dispatch_receipts()) {
    EXPECT_EQ(receipt.value.reason, "live_bet_window_closed") << receipt.value.record.order_id;
  }
}

TEST_F(CopyFlow, TakesItsDeadlineFromTheServersTimes) {
  const auto result = copy();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(intent_order().at("windowMs"), 8'000) << "8 s by the server's clock, whatever the local one says";

  empty_store();
  arm();
  copies.claim_delay = 3s;
  ASSERT_TRUE(copy());
  EXPECT_EQ(intent_order().at("windowMs"), 5'000) << "counted from when the claim was asked for";

  // The feed protection's clock is later: less is left than the claim said.
  empty_store();
  arm();
  copies.claim_delay = {};
  copies.feed["serverTime"] = "2024-05-01T03:00:07.500Z";
  std::optional held = live->dispatch_lock.try_acquire();
  const auto started = loop.start(live_copy_send(services(), bridge_session, {samples::session, delivery}));
  loop.advance(600ms);
  held.reset();
  loop.run_until_idle();
  ASSERT_TRUE(*started);
  EXPECT_EQ(**started, fail("live_bet_window_closed"));
  expect_nothing_charged("the window closed while the order waited");
}

TEST_F(CopyFlow, GivesTheChargeBackExactlyOnceWhateverGivesUp) {
  struct GiveUp {
    std::string name;
    std::function<void(CopyFlow&)> change;
    std::string code;
  };
  const std::vector<GiveUp> cases = {
      {"feed unanswered",
       [](CopyFlow& t) {
         t.server.handlers["live.feedProtection.get"] = [](const Json&) {
           return ServerAnswer::refused("bridge_busy");
         };
       },
       "bridge_busy"},
      {"feed mode", [](CopyFlow& t) { t.copies.feed["mode"] = "open"; }, "copy_invalid_response"},
      {"feed time", [](CopyFlow& t) { t.copies.feed["serverTime"] = "soon"; }, "copy_invalid_response"},
      {"intent refused",
       [](CopyFlow& t) {
         t.server.handlers["live.copyIntent"] = [](const Json&) {
           return ServerAnswer::refused("copy_order_link_conflict");
         };
       },
       "copy_order_link_conflict"},
      {"intent side", [](CopyFlow& t) { t.copies.intent["order"]["side"] = "P"; }, "copy_invalid_response"},
      {"intent status", [](CopyFlow& t) { t.copies.intent["order"]["status"] = "sent"; }, "copy_invalid_response"},
      {"tie side",
       [](CopyFlow& t) {
         t.copies.with_tie();
         t.copies.intent["tieOrder"]["side"] = "t";
       },
       "copy_invalid_response"},
      {"tie without cancel",
       [](CopyFlow& t) {
         t.copies.with_tie();
         t.copies.intent["tieOrder"].erase("cancel");
       },
       "copy_invalid_response"},
      {"round already dispatched",
       [](CopyFlow& t) {
         const LockedStore store = *t.live->store.lock();
         const StoreOrder earlier = samples::order("earlier", "spd_1", "123");
         (void)write_order_record(*store, *t.live->state().arming->binding, earlier, std::nullopt);
       },
       "live_round_already_dispatched"},
      {"vendor window closed after the charge",
       [](CopyFlow& t) {
         t.server.handlers["live.feedProtection.get"] = [&t](const Json&) {
           t.live->state().vendor_open = false;
           return ServerAnswer::ok(t.copies.feed);
         };
       },
       "live_vendor_closed"},
      {"evolution without demo input",
       [](CopyFlow& t) {
         t.demo_mode = false;
         t.copies.claim["order"]["tableId"] = t.copies.intent["order"]["tableId"] = "evo_table";
         t.copies.claim["order"]["roundId"] = t.copies.intent["order"]["roundId"] = "eui_1";
       },
       "evo_demo_off"},
      {"evolution page not shown",
       [](CopyFlow& t) {
         t.copies.claim["order"]["tableId"] = t.copies.intent["order"]["tableId"] = "evo_table";
         t.copies.claim["order"]["roundId"] = t.copies.intent["order"]["roundId"] = "eui_1";
       },
       "not_evo_window"},
  };
  for (const GiveUp& give_up : cases) {
    empty_store();
    arm();
    copies = CopyServer{};
    copies.install(server);
    give_up.change(*this);
    EXPECT_EQ(copy(), fail(give_up.code)) << give_up.name;
    expect_nothing_charged(give_up.name);
    live->state().vendor_open = true;
    demo_mode = true;
  }
}

// A copy held up on its way may arrive when the page has reported its round over: pressed then, it would stake the
// round open now. Neither the relay nor the page input records or sends it, and its charge comes back.
TEST_F(CopyFlow, ACopyForARoundThatThePageReportedOverIsNotSent) {
  live->state().table_rounds["spd_1"] = {.open = std::nullopt, .finished = "123"};
  EXPECT_EQ(copy(), fail("live_bet_window_closed"));
  EXPECT_TRUE(relayed.empty());
  EXPECT_TRUE(stored_records().empty());
  expect_nothing_charged("relay road");

  copies.claim["order"]["tableId"] = copies.intent["order"]["tableId"] = "evo_table";
  copies.claim["order"]["roundId"] = copies.intent["order"]["roundId"] = "eui_1";
  live->state().table_rounds["evo_table"] = {.open = "eui_2", .finished = std::nullopt};
  window->address = Url::parse("https://evo-games.test/frontend/evo/r1/");
  EXPECT_EQ(copy(), fail("live_bet_window_closed"));
  EXPECT_EQ(pressed.size(), 1U) << "the page input reached its last check before the press";
  EXPECT_TRUE(stored_records().empty());
  expect_nothing_charged("page input road");

  // The round open now takes its copy.
  copies.claim["order"]["roundId"] = copies.intent["order"]["roundId"] = "eui_2";
  ASSERT_TRUE(copy());
  EXPECT_EQ(stored_records().size(), 1U);
}

// The order before it went out a moment ago: the copy order waits out the spacing before it is recorded and relayed.
TEST_F(CopyFlow, KeepsItsDistanceFromTheOrderBefore) {
  const Instant earlier = loop.now();
  live->state().arming->last_dispatch_at = earlier;
  const auto started = loop.start(live_copy_send(services(), bridge_session, {samples::session, delivery}));
  loop.run_until_idle();
  EXPECT_FALSE(*started) << "still waiting";
  EXPECT_TRUE(stored_records().empty());
  EXPECT_TRUE(relayed.empty());
  loop.advance(200ms);
  loop.run_until_idle();
  ASSERT_TRUE(*started);
  ASSERT_TRUE(**started) << (*started)->error();
  EXPECT_EQ(relayed.size(), 1U);
  EXPECT_EQ(live->state().arming->last_dispatch_at, earlier + 200ms);
}

TEST_F(CopyFlow, KeepsTheChargeOnceTheOrderMayHaveGoneOut) {
  webview.window("live-vendor")->close();
  EXPECT_EQ(copy(), fail("copy_dispatch_unknown|no_window"));
  const Arming& arming = *live->state().arming;
  EXPECT_EQ(arming.session_charged, 2'000);
  EXPECT_EQ(arming.pending_orders.size(), 1U);
  EXPECT_EQ(stored_records().size(), 1U);
}

TEST_F(CopyFlow, AHandOverThatTheWebviewRefusesEndsAsUnknown) {
  webview.window("live-vendor")->hand_over_refusal = "too many commands in flight";
  EXPECT_EQ(copy(), fail("copy_dispatch_unknown|eval_failed|too many commands in flight"));
  const Arming& arming = *live->state().arming;
  EXPECT_EQ(arming.session_charged, 2'000);
  EXPECT_EQ(arming.pending_orders.size(), 1U);
  EXPECT_EQ(stored_records().size(), 1U);
}

TEST_F(CopyFlow, AnswersAnAlreadyProcessedDeliveryWithoutSendingIt) {
  copies.claim["state"] = "already_processed";
  EXPECT_EQ(copy(), Json({{"deliveryId", delivery}, {"state", "already_processed"}, {"order", copies.order}}));
  EXPECT_TRUE(server.payloads("live.copyIntent").empty());

  copies.claim["state"] = "claimed";
  copies.intent["maySend"] = false;
  copies.intent["order"]["status"] = "sent";
  const auto result = copy();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->at("state"), "already_processed");
  EXPECT_EQ(result->at("order").at("id"), server_order_id);
  expect_nothing_charged("the server says it went out before");
  EXPECT_TRUE(stored_records().empty());
  EXPECT_TRUE(relayed.empty());
}

TEST_F(CopyFlow, RefusesBeforeAnyChargeWhatCannotBeCopied) {
  struct Refusal {
    std::string name;
    std::function<void(CopyFlow&)> change;
    CopyRequest request;
    std::string code;
  };
  const CopyRequest good{.session_id = samples::session, .delivery_id = delivery};
  const std::vector<Refusal> cases = {
      {"session of 31",
       [](CopyFlow&) {},
       {.session_id = std::string(31, '5'), .delivery_id = delivery},
       "copy_invalid_request"},
      {"delivery 0", [](CopyFlow&) {}, {.session_id = samples::session, .delivery_id = 0}, "copy_invalid_request"},
      {"delivery past 2^53",
       [](CopyFlow&) {},
       {.session_id = samples::session, .delivery_id = max_delivery_id + 1},
       "copy_invalid_request"},
      {"another session",
       [](CopyFlow&) {},
       {.session_id = std::string(32, '6'), .delivery_id = delivery},
       "live_binding_mismatch"},
      {"no arming", [](CopyFlow& t) { t.live->drop_arming(); }, good, "live_binding_required"},
      {"no uid on another page",
       [](CopyFlow& t) {
         t.live->state().arming->uid.reset();
         t.window->address = Url::parse("https://games.site.test/");
       },
       good, "live_no_uid"},
      {"claim of another delivery", [](CopyFlow& t) { t.copies.claim["deliveryId"] = 8; }, good,
       "copy_invalid_response"},
      {"claim of another order id", [](CopyFlow& t) { t.copies.claim["order"]["orderId"] = "copy-70"; }, good,
       "copy_invalid_response"},
      {"claim expiry", [](CopyFlow& t) { t.copies.claim["expiresAt"] = nullptr; }, good, "copy_invalid_response"},
      {"claim server time", [](CopyFlow& t) { t.copies.claim["serverTime"] = 5; }, good, "copy_invalid_response"},
      {"claim refused",
       [](CopyFlow& t) {
         t.server.handlers["live.copyClaim"] = [](const Json&) {
           return ServerAnswer::refused("copy_delivery_ineligible");
         };
       },
       good, "copy_delivery_ineligible"},
      {"arming idle for 15 minutes", [](CopyFlow& t) { t.live->state().arming->last_activity -= 900s; }, good,
       "live_arm_expired"},
      {"stake beyond one bet", [](CopyFlow& t) { t.copies.claim["order"]["amount"] = 20'000; }, good,
       "live_cap_per_bet"},
      {"expired by the server's clock", [](CopyFlow& t) { t.copies.claim["expiresAt"] = "2024-05-01T02:59:59Z"; }, good,
       "live_bet_window_closed"},
  };
  for (const Refusal& refusal : cases) {
    empty_store();
    arm();
    window->address = Url::parse("https://play.speed-baccarat.test/");
    copies = CopyServer{};
    copies.install(server);
    refusal.change(*this);
    take_failures();
    EXPECT_EQ(copy(refusal.request), fail(refusal.code)) << refusal.name;
    if (refusal.code == "live_arm_expired") {
      EXPECT_FALSE(live->state().arming) << "a sticky halt ends the arming";
    } else if (live->state().arming) {
      expect_nothing_charged(refusal.name);
    }
    if (refusal.code == "copy_invalid_response") {
      const auto failures = take_failures();
      ASSERT_EQ(failures.size(), 1U) << refusal.name;
      EXPECT_EQ(failures[0].flow, "copy_check") << refusal.name;
      EXPECT_EQ(failures[0].stage, "claim") << refusal.name;
    }
  }
  EXPECT_TRUE(stored_records().empty());
}

TEST_F(CopyFlow, CopiesOneAtATime) {
  server.handlers["live.copyClaim"] = [](const Json&) { return ServerAnswer::none(); };
  const auto first = loop.start(live_copy_send(services(), bridge_session, {samples::session, delivery}));
  EXPECT_EQ(copy(), fail("copy_busy"));
  loop.advance(5s);
  EXPECT_EQ(**first, fail("bridge_deadline_exceeded"));
}

}  // namespace
}  // namespace quorvane
