#include "evolution/input/demo_commands.h"

#include <gtest/gtest.h>

#include "evolution/testing/fake_multiplay.h"

namespace quorvane {
namespace {

DemoRequest request(std::string action) {
  DemoRequest made{.action = std::move(action)};
  if (made.action == "player" || made.action == "menu" || made.action == "history") {
    made.id = "intent-1";
    made.name = "Baccarat 7";
    made.table_id = "baccarat_7";
    made.clock = "12:30:05";
    made.intent_at = 1;
  }
  if (made.action == "select_chip") made.amount = 10000;
  return made;
}

TEST(DemoRequestTest, EachActionHasItsForm) {
  const auto with = [](std::string action, std::function<void(DemoRequest&)> change) {
    DemoRequest made = request(std::move(action));
    change(made);
    return made;
  };
  const std::vector<std::pair<DemoRequest, bool>> cases = {
      {request("open_chip"), true},
      {request("select_chip"), true},
      {request("player"), true},
      {request("menu"), true},
      {with("select_chip", [](DemoRequest& r) { r.amount = 5000; }), false},
      {with("select_chip", [](DemoRequest& r) { r.id = "x"; }), false},
      {with("open_chip", [](DemoRequest& r) { r.id = "x"; }), false},
      {with("menu", [](DemoRequest& r) { r.name.reset(); }), false},
      {with("menu", [](DemoRequest& r) { r.name = "a\x7f"; }), false},
      {with("player", [](DemoRequest& r) { r.clock = "24:00:00"; }), false},
      {with("player", [](DemoRequest& r) { r.table_id = "a.b"; }), false},
      {request("evo_spot"), false},
  };
  for (const auto& [made, valid] : cases) EXPECT_EQ(is_well_formed(made), valid) << made.action;
  EXPECT_FALSE(read_json<DemoRequest>({{"action", "menu"}, {"generation", 0}, {"extra", 1}}));
}

class DemoCommandTest : public InputFixture, public testing::Test {
 public:
  DemoCommandTest() {
    input.set_armed(true);
    page.answers["player"] = [](const Json&) { return EvalResult(R"({"action":"player","x":300,"y":400})"); };
    page.answers["open_chip"] = [](const Json&) { return EvalResult(R"({"action":"open_chip","x":100,"y":900})"); };
  }
  std::string act(DemoRequest made) {
    made.generation = input.generation();
    return loop.run(demo_native_action(input, window, std::move(made)))["reason"].get<std::string>();
  }
  std::optional<Semaphore::Permit> held;
};

TEST_F(DemoCommandTest, PressesWhatTheSwitchesAllowAndSpacesRequests) {
  EXPECT_EQ(act(request("player")), "demo_input_dispatched");
  EXPECT_EQ(page.clicks, std::vector<std::string>{"player"});
  loop.advance(100ms);
  EXPECT_EQ(act(request("open_chip")), "demo_not_armed");
  loop.advance(100ms);
  EXPECT_EQ(act(request("open_chip")), "demo_input_dispatched");

  // The same intent never twice, and a new one only 150 s after the last press.
  loop.advance(1s);
  EXPECT_EQ(act(request("player")), "demo_not_armed");
  DemoRequest next = request("player");
  next.id = "intent-2";
  loop.advance(147s);
  EXPECT_EQ(act(next), "demo_not_armed");
  loop.advance(2s);
  EXPECT_EQ(act(next), "demo_input_dispatched");

  // A receipt of the last intent may be looked up while not armed; anything else may not.
  input.set_armed(false);
  loop.advance(1s);
  DemoRequest history = request("history");
  history.id = "intent-2";
  page.answers["history"] = [](const Json&) { return EvalResult(R"({"action":"history","x":50,"y":50})"); };
  EXPECT_EQ(act(history), "demo_input_dispatched");
  loop.advance(1s);
  EXPECT_EQ(act(request("open_chip")), "demo_not_armed");
}

TEST_F(DemoCommandTest, RefusesWithTheReasonOfEachStep) {
  struct Case {
    std::string name;
    std::function<void(DemoCommandTest&, FakeMultiplay&, DemoRequest&)> arrange;
    std::string reason;
    bool not_sent;
  };
  const std::vector<Case> cases = {
      {"not the game",
       [](auto& t, auto&, auto&) { t.window->address = Url::parse("https://www.casino-practice.test/"); },
       "demo_denied", true},
      {"old generation", [](auto&, auto&, DemoRequest& r) { r.generation += 1; }, "demo_not_armed", true},
      {"held lock", [](auto& t, auto&, auto&) { t.held = t.input.lock.try_acquire(); }, "demo_busy", true},
      {"no point",
       [](auto&, FakeMultiplay& play, auto&) {
         play.answers["open_chip"] = [](const Json&) { return EvalResult("null"); };
       },
       "demo_target_unavailable", true},
      {"hover",
       [](auto& t, auto&, auto&) { t.window->mouse = [](MouseEvent e, Point) { return e != MouseEvent::moved; }; },
       "demo_input_unavailable", true},
      {"moved 2 px",
       [](auto&, FakeMultiplay& play, auto&) {
         auto calls = std::make_shared<int>(0);
         play.answers["open_chip"] = [calls](const Json&) {
           return EvalResult((*calls)++ == 0 ? R"({"action":"open_chip","x":100,"y":900})"
                                             : R"({"action":"open_chip","x":102,"y":900})");
         };
       },
       "demo_target_changed", true},
      {"release",
       [](auto& t, auto&, auto&) { t.window->mouse = [](MouseEvent e, Point) { return e != MouseEvent::released; }; },
       "demo_input_unknown", false},
  };
  for (const Case& test : cases) {
    window->address = Url::parse("https://babylon.evo-games.test/frontend/evo/r2/");
    FakeMultiplay play(window);
    play.answers["open_chip"] = [](const Json&) { return EvalResult(R"({"action":"open_chip","x":100,"y":900})"); };
    DemoRequest made = request("open_chip");
    made.generation = input.generation();
    test.arrange(*this, play, made);
    loop.advance(1s);
    const Json reply = loop.run(demo_native_action(input, window, made));
    EXPECT_EQ(reply["reason"], test.reason) << test.name;
    EXPECT_EQ(reply["notSent"], test.not_sent) << test.name;
    EXPECT_EQ(reply["dispatched"], false) << test.name;
    held.reset();
  }
}

TEST_F(DemoCommandTest, StopIsTheVendorWindowsAndSwitchesMaintenanceOff) {
  EXPECT_EQ(demo_native_stop(input, window_label::main), fail(std::string(demo_reason::window_denied)));
  input.set_maintenance_off(false);
  EXPECT_EQ(demo_native_stop(input, window_label::vendor), Json(1));
  EXPECT_TRUE(input.maintenance_off());
  EXPECT_FALSE(input.armed());
}

}  // namespace
}  // namespace quorvane
