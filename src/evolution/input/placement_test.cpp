/*
 * Runs place_demo_order to its end on the fixture's loop against a fake page and window, then
 * compares the outcome with the clicks, log lines and reports left behind. The rooms are built by
 * hand, so the preparation step takes no part and a test picks plan, side and earlier stake
 * freely. Faults come in through the share of a stake the page takes, scripted answers for an
 * action, or a hook on mouse events. The checks keep three endings apart: a stake that was read, a
 * stake read as not grown, and a press whose effect stayed unread.
 */
#include "evolution/input/placement.h"

#include <gtest/gtest.h>

#include "evolution/input/order_ack.h"
#include "evolution/testing/fake_multiplay.h"

namespace quorvane {
namespace {

// Wraps the shared input fixture with a builder for prepared rooms and a blocking call, so a test
// body holds just its fault and its expectations.
class PlacementTest : public InputFixture, public testing::Test {
 protected:
  // The amount is summed from the plan so the two can't disagree: {25000, 1} and {5000, 2} give
  // 35000. `before` has to match what the fake page already shows on that side, since acceptance
  // is measured as growth over it.
  PreparedRoom room(ChipPlan plan, std::string side = "Player", std::int64_t before = 0) {
    std::int64_t amount = 0;
    for (const ChipStep& step : plan) amount += step.chip * static_cast<std::int64_t>(step.clicks);
    return {.table_id = page.table_id,
            .plan = std::move(plan),
            .clock = "12:30:05",
            .press_deadline = loop.now() + 12s,
            .round_close_at = loop.now() + 15s,
            .side = std::move(side),
            .amount = amount,
            .before = before};
  }
  // The order's own deadline of 20 s lies behind the room's 12 s press deadline, so the room's
  // limit is the tighter one in these tests.
  PlacementOutcome place(const PreparedRoom& prepared) {
    return loop.run(place_demo_order(input, window, loop.now() + 20s, prepared));
  }
};

// The plan's chip is the one the page has selected, so the clicks hold spot presses alone,
// although the chip step is still logged as "chip:ok".
TEST_F(PlacementTest, PressesOneChipThreeTimesWhenItIsAlreadySelected) {
  const Instant start = loop.now();
  const PlacementOutcome outcome = place(room({{10000, 3}}));
  EXPECT_EQ(outcome.accepted, 30000);
  EXPECT_EQ(outcome.code, std::nullopt);
  EXPECT_EQ(outcome.clock, "12:30:05");
  EXPECT_TRUE(outcome.pressed && outcome.stake_read);
  EXPECT_EQ(page.player, 30000);
  EXPECT_EQ(page.clicks, (std::vector<std::string>{"evo_spot", "evo_spot", "evo_spot"}));
  EXPECT_EQ(steps("evolution_press"), (std::vector<std::string>{"chip:ok", "spot:ok", "spot:ok", "spot:ok", "done:"}));
  EXPECT_EQ(field(lines.front(), "tries"), "0");
  // The loop's clock moves by exactly 660 ms for three presses; a pause added anywhere in the
  // placement changes this number.
  EXPECT_EQ(loop.since(start), 3 * 220ms);
  EXPECT_TRUE(input.last_player_at);
  // The call without an argument has to be the very first script. The call with `true` is just
  // looked for among all scripts, so its position is left open.
  EXPECT_EQ(window->scripts.front(), "window.__quorvaneDemoAutoBet && window.__quorvaneDemoAutoBet();");
  EXPECT_NE(std::ranges::find(window->scripts, "window.__quorvaneDemoAutoBet && window.__quorvaneDemoAutoBet(true);"),
            window->scripts.end());
  EXPECT_TRUE(reports.empty());
}

TEST_F(PlacementTest, ChangesChipThroughTheTrayForEachStepOfThePlan) {
  // 2000 already lies on the spot. The accepted 35000 is the growth alone, while the page ends at
  // 2000 + 35000 = 37000.
  page.banker = 2000;
  const PlacementOutcome outcome = place(room({{25000, 1}, {5000, 2}}, "Banker", 2000));
  EXPECT_EQ(outcome.accepted, 35000);
  EXPECT_EQ(page.banker, 37000);
  // Each change of chip costs two clicks, one to open the tray and one on the chip. The second
  // 5000 press needs no new pick.
  EXPECT_EQ(page.clicks, (std::vector<std::string>{"open_chip", "chip:25000", "evo_spot", "open_chip", "chip:5000",
                                                   "evo_spot", "evo_spot"}));
  EXPECT_EQ(page.selected, 5000);
}

TEST_F(PlacementTest, AStopDuringTheChipPickPlacesNothing) {
  // The tray is opened and the chip chosen; the stop came in meanwhile, and the spot is never pressed.
  const auto armed = [&] { return page.clicks.empty(); };
  // Called directly because place() passes no `still_armed`. The predicate turns false with the
  // first recorded click, which is the opening of the tray. The chip is still chosen after that,
  // so the answer that counts is the one asked before the spot.
  const PlacementOutcome outcome =
      loop.run(place_demo_order(input, window, loop.now() + 20s, room({{25000, 1}}), armed));
  EXPECT_FALSE(outcome.pressed);
  EXPECT_EQ(outcome.accepted, 0);
  EXPECT_EQ(outcome.code, "live_not_armed");
  EXPECT_EQ(page.player, 0);
  EXPECT_EQ(page.clicks, (std::vector<std::string>{"open_chip", "chip:25000"}));
  // A stop is an expected end, so it queues no failure report.
  EXPECT_TRUE(reports.empty());
}

// Of 2 x 10000 the page takes half, so 10000 is accepted. The clock is still given, because that
// stake has to be watched to the end of its round, and a partial stake queues no report.
TEST_F(PlacementTest, APartialStakeIsTakenAsWhatItIs) {
  page.takes = 0.5;
  const PlacementOutcome outcome = place(room({{10000, 2}}));
  EXPECT_EQ(outcome.accepted, 10000);
  EXPECT_EQ(outcome.code, "evo_partial");
  EXPECT_EQ(outcome.clock, "12:30:05");
  EXPECT_TRUE(reports.empty());
}

// The stake was read and had not grown, which makes this a definite refusal: `stake_read` is true
// and, with nothing on the table, there is no clock to watch.
TEST_F(PlacementTest, ASpotThatDidNotGrowIsNotAcceptedAndReported) {
  page.takes = 0;
  const PlacementOutcome outcome = place(room({{10000, 1}}));
  EXPECT_EQ(outcome.accepted, 0);
  EXPECT_EQ(outcome.code, "evo_not_accepted");
  EXPECT_TRUE(outcome.stake_read);
  EXPECT_EQ(outcome.clock, std::nullopt);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0]["message"], "에볼 주문 실패 · 베팅 자리를 누르지 못함 · evo_not_accepted");
  EXPECT_EQ(reports[0]["context"]["steps"], "10000x1");
  EXPECT_EQ(reports[0]["context"]["probes"], "7/0");
}

TEST_F(PlacementTest, APressedStakeThatCannotBeReadIsUnknownNotRefused) {
  // The stake turns unreadable at the moment the button goes down on the spot, which sits at x
  // 300. Readings before the press still work, so the order gets as far as pressing.
  window->mouse = [this](MouseEvent event, Point point) -> std::optional<bool> {
    if (event == MouseEvent::pressed && point.x == 300) page.stake_unreadable = true;
    return true;
  };
  const PlacementOutcome outcome = place(room({{10000, 1}}));
  EXPECT_TRUE(outcome.pressed);
  EXPECT_FALSE(outcome.stake_read);
  EXPECT_EQ(outcome.code, "evo_input_unknown");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0]["context"]["code"], "evo_input_unknown");

  const std::optional<std::string> round = "r-18";
  // The unknown outcome must reach the order's listeners as "sent" followed by "ack_timeout", both
  // for the same order, and not as a rejection.
  const Json events = publish_order_ack(
      {.order_id = "o1", .table_id = page.table_id, .round_id = round, .side = "P", .amount = 10000}, outcome, 0);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["status"], "sent");
  EXPECT_EQ(events[1]["kind"], "order");
  EXPECT_EQ(events[1]["status"], "ack_timeout");
  EXPECT_EQ(events[1]["code"], "evo_input_unknown");
}

// `pressed` in a case says whether a chip may lie on the table afterwards. It separates failures
// before the button went down from the one after it.
TEST_F(PlacementTest, EachWayAPressFailsHasItsCode) {
  struct Case {
    std::string name;
    std::function<void(FakeMultiplay&, FakeWindow&)> arrange;
    std::string code;
    std::string why;
    bool pressed;
  };
  // Wraps an answer that depends on how often the spot was asked for. The counter sits behind a
  // shared pointer, so copies of the stored function go on counting together.
  const auto spot_answer = [](std::function<std::optional<EvalResult>(int call)> answer) {
    return [answer](FakeMultiplay& play, FakeWindow&) {
      auto calls = std::make_shared<int>(0);
      play.answers["evo_spot"] = [answer, calls](const Json&) { return answer((*calls)++); };
    };
  };
  const std::vector<Case> cases = {
      {"evaluation", spot_answer([](int) { return EvalResult(fail(EvalError::callback)); }), "evo_input_unavailable",
       "eval_callback", false},
      {"no point", spot_answer([](int) { return EvalResult("null"); }), "evo_room_unavailable", "no_target", false},
      {"outside", spot_answer([](int) { return EvalResult(R"({"action":"evo_spot","x":10001,"y":5})"); }),
       "evo_room_unavailable", "no_target", false},
      {"moved", spot_answer([](int call) {
         // Even calls answer x 300 and odd calls 301.4. A press resolves its target twice, so both
         // points differ on every try and none of them gets to click.
         return EvalResult(call % 2 == 0 ? R"({"action":"evo_spot","x":300,"y":400})"
                                         : R"({"action":"evo_spot","x":301.4,"y":400})");
       }),
       "evo_room_unavailable", "moved", false},
      {"hover",
       [](FakeMultiplay&, FakeWindow& shown) {
         // Moving onto the spot fails, so the button never goes down and the order is known to
         // have placed nothing.
         shown.mouse = [](MouseEvent event, Point) { return event != MouseEvent::moved; };
       },
       "evo_input_unavailable", "hover", false},
      {"release",
       [](FakeMultiplay&, FakeWindow& shown) {
         // The button went down and just its release failed. The page may have counted the click,
         // hence the unknown code and `pressed` set to true.
         shown.mouse = [](MouseEvent event, Point) { return event != MouseEvent::released; };
       },
       "evo_input_unknown", "input", true},
      {"left the game",
       [](FakeMultiplay& play, FakeWindow& shown) {
         // The window leaves the game while the target is being resolved. The points agree, so it
         // is the check of the page's address before the click that has to stop it.
         play.answers["evo_spot"] = [&shown](const Json&) {
           shown.address = Url::parse("https://www.casino-practice.test/");
           return EvalResult(R"({"action":"evo_spot","x":300,"y":400})");
         };
       },
       "evo_room_unavailable", "auth", false},
  };
  for (const Case& test : cases) {
    // The window is shared by all cases. Address, mouse events and log lines are reset, and a new
    // fake page is set up, so one case's answers don't reach the next.
    window->address = Url::parse("https://babylon.evo-games.test/frontend/evo/r2/");
    window->mouse_events.clear();
    FakeMultiplay play(window);
    test.arrange(play, *window);
    lines.clear();
    const PlacementOutcome outcome = place(room({{10000, 1}}));
    EXPECT_EQ(outcome.pressed, test.pressed) << test.name;
    EXPECT_EQ(outcome.accepted, 0) << test.name;
    if (test.pressed) EXPECT_EQ(outcome.code, test.code) << test.name;
    const RecordedLine* failed = last_line("evolution_order", "event", "failed");
    ASSERT_NE(failed, nullptr) << test.name;
    EXPECT_EQ(field(*failed, "code"), test.pressed ? test.code : test.code) << test.name;
    // Compared by its beginning, because a reason can carry a suffix such as the "*5/ok" seen in
    // the chip test.
    EXPECT_TRUE(field(*failed, "why").starts_with(test.why)) << test.name << " " << field(*failed, "why");
    const bool pressed_on_page =
        std::ranges::any_of(window->mouse_events, [](const auto& event) { return event.first == MouseEvent::pressed; });
    EXPECT_EQ(pressed_on_page, test.name == "release") << test.name;
  }
}

TEST_F(PlacementTest, AMovingSpotIsTriedThreeTimesAndLoggedWithItsShift) {
  auto calls = std::make_shared<int>(0);
  page.answers["evo_spot"] = [calls](const Json&) {
    const int call = (*calls)++;
    // Calls 0 and 1 disagree, so do 2 and 3, and from call 4 on the point stands still. That makes
    // two tries that moved and a third that presses.
    return EvalResult(call < 4 && call % 2 == 1 ? R"({"action":"evo_spot","x":301.4,"y":400})"
                                                : R"({"action":"evo_spot","x":300,"y":400})");
  };
  const PlacementOutcome outcome = place(room({{10000, 1}}));
  EXPECT_EQ(outcome.accepted, 10000);
  EXPECT_EQ(steps("evolution_press"),
            (std::vector<std::string>{"chip:ok", "moved:", "spot:moved", "moved:", "spot:moved", "spot:ok", "done:"}));
  // The shift of 1.4 is logged as a whole number.
  EXPECT_EQ(field(*last_line("evolution_press", "step", "moved"), "dx"), "1");
  EXPECT_EQ(field(*last_line("evolution_press", "step", "spot"), "try"), "3");
}

TEST_F(PlacementTest, AChipThatWillNotSelectEndsAfterFiveAttempts) {
  page.selected = 1000;
  // The chip's position is always found but the page ignores the click, so the selection stays at
  // 1000 and each attempt ends as not selected.
  page.answers["evo_chip"] = [](const Json&) { return EvalResult(R"({"action":"evo_chip","x":700,"y":850})"); };
  // The page takes no click at all.
  window->mouse = [](MouseEvent, Point) { return true; };
  const PlacementOutcome outcome = place(room({{10000, 1}}));
  EXPECT_FALSE(outcome.pressed);
  EXPECT_EQ(outcome.code, "evo_input_unavailable");
  EXPECT_EQ(outcome.stage, "chip");
  const RecordedLine* failed = last_line("evolution_order", "event", "failed");
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(field(*failed, "why"), "not_selected*5/ok");
  EXPECT_EQ(reports.at(0)["message"], "에볼 주문 실패 · 칩을 고르지 못함 · evo_input_unavailable");
}

TEST_F(PlacementTest, NoSpotPressStartsAtThePressDeadline) {
  PreparedRoom late = room({{10000, 1}});
  // The deadline equals the present instant, which already counts as too late. The chip step
  // passes without a click because the chip is selected, so the refusal comes at the spot.
  late.press_deadline = loop.now();
  const PlacementOutcome outcome = place(late);
  EXPECT_FALSE(outcome.pressed);
  EXPECT_EQ(outcome.code, "evo_betting_closed");
  EXPECT_EQ(outcome.stage, "spot");
  EXPECT_TRUE(page.clicks.empty());
}

}  // namespace
}  // namespace quorvane
