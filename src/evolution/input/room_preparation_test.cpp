/*
 * Checks how an order becomes a prepared room: a chip plan for the amount, the time that plan
 * needs, and the reading of the page that allows or refuses the press. The plain tests call the
 * helper functions directly. The fixture tests run the whole preparation on a fake event loop
 * against a fake multiplay page, whose fields a test changes before it calls prepare. A refusal is
 * judged by the returned code and by the logged "refused" line, which carries the finer reason.
 */
#include "evolution/input/room_preparation.h"

#include <gtest/gtest.h>

#include "evolution/testing/fake_multiplay.h"

namespace quorvane {
namespace {

TEST(ChipPlanTest, PlansWithTheSelectedChipOrWithTheFewestClicks) {
  // No value in `plan` means that the amount must be refused.
  struct Case {
    std::int64_t amount;
    std::vector<std::int64_t> chips;
    std::optional<std::int64_t> selected;
    std::optional<ChipPlan> plan;
  };
  const std::vector<std::int64_t> tray = {1000, 5000, 10000, 25000};
  // The selected chip is used alone when it divides the amount, even with an empty tray: 50000 is
  // five clicks of 10000. When it can't reach 35000 alone, the plan still starts with 10000 and
  // adds one 25000. With nothing selected, 20000 takes two clicks, 15000 and 5000. 130000 from
  // 10000 chips would need thirteen clicks and gets no plan. A selected 25000 is too large for
  // 17000, so smaller chips make it up in four clicks.
  const std::vector<Case> cases = {
      {50000, {}, 10000, ChipPlan{{10000, 5}}},
      {50000, tray, 5000, ChipPlan{{5000, 10}}},
      {20000, {5000, 10000, 15000}, std::nullopt, ChipPlan{{15000, 1}, {5000, 1}}},
      {35000, {5000, 10000, 25000}, 10000, ChipPlan{{10000, 1}, {25000, 1}}},
      {130000, {10000}, std::nullopt, std::nullopt},
      {2500, {1000, 5000}, std::nullopt, std::nullopt},
      {0, tray, 1000, std::nullopt},
      {17000, tray, 25000, ChipPlan{{10000, 1}, {5000, 1}, {1000, 2}}},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(plan_with_selected_chip(test.amount, test.chips, test.selected), test.plan) << test.amount;
  }
}

// The first argument is the chip already selected. With 10000 selected, both chips of the plan
// need a change, and the plan needs more than 1300 ms. With 25000 selected the first change falls
// away, and 1001 ms is enough. One millisecond decides at the edge, so a changed click or chip
// delay shows up here.
TEST(ChipPlanTest, BudgetsClicksAndChangesOfChip) {
  const Instant now{};
  const ChipPlan two = {{25000, 1}, {5000, 1}};
  EXPECT_TRUE(plan_fits_before(10000, now, now + 1301ms, two));
  EXPECT_FALSE(plan_fits_before(10000, now, now + 1300ms, two));
  EXPECT_TRUE(plan_fits_before(25000, now, now + 1001ms, two));
}

TEST(RoomRulesTest, RefusesRulesByNameInAnyCaseOrSpacing) {
  // The names mix capitals, a hyphen and Korean text. "Speed" appears here in a refused name and
  // below in an accepted one, so that word alone must not cause a refusal.
  for (const std::string_view name : {"Lightning Baccarat", "LIGHTNING", "No-Commission Speed", "골든 웰스 바카라"}) {
    EXPECT_TRUE(has_unsupported_rules(name)) << name;
  }
  EXPECT_FALSE(has_unsupported_rules("Speed Baccarat A"));
  // The hour must be below 24 and written with two digits: "1:02:03" is a readable time but is
  // dropped for its single digit.
  EXPECT_EQ(keep_hms_time(std::string("23:59:59")), "23:59:59");
  EXPECT_EQ(keep_hms_time(std::string("24:00:00")), std::nullopt);
  EXPECT_EQ(keep_hms_time(std::string("1:02:03")), std::nullopt);
}

class PreparationTest : public InputFixture, public testing::Test {
 protected:
  // The defaults describe an order that a ready room accepts, so a test names just the argument it
  // is about. The deadline counts from the loop's present time, which keeps `left` right after
  // earlier calls have moved the fake clock.
  Result<PreparedRoom> prepare(std::string table_id = "evo_baccarat_7", std::string side = "B",
                               std::int64_t amount = 30000, Duration left = 20s,
                               DeadlineMargin margin = DeadlineMargin::kept) {
    const OrderToPrepare order{
        .table_id = table_id, .side = side, .amount = amount, .deadline = loop.now() + left, .margin = margin};
    return loop.run(prepare_demo_room(input, window, order));
  }
  // An empty string stands for no refusal in the log, so a comparison with an expected reason
  // fails plainly instead of reading through a null line.
  std::string refused_why() const {
    const RecordedLine* line = last_line("evolution_order", "event", "refused");
    return line ? field(*line, "why") : "";
  }
};

TEST_F(PreparationTest, PreparesARoomThatIsReady) {
  // The stake already on the side must come back as `before`; a value other than zero shows that
  // it was really read.
  page.banker = 5000;
  const Result<PreparedRoom> room = prepare();
  ASSERT_TRUE(room) << room.error();
  EXPECT_EQ(room->side, "Banker");
  EXPECT_EQ(room->before, 5000);
  EXPECT_EQ(room->plan, (ChipPlan{{10000, 3}}));
  EXPECT_EQ(room->clock, "12:30:05");
  EXPECT_EQ(room->round_close_at, loop.now() + 15s);
  // The round closes in 15 s and pressing must end 3 s earlier. The order's own deadline, 20 s
  // away, is later than both and so does not decide here.
  EXPECT_EQ(room->press_deadline, loop.now() + 12s);
  EXPECT_FALSE(room->mounted);
  // A successful preparation writes no log line; only the refusals are expected to leave one.
  EXPECT_TRUE(lines.empty());
}

TEST_F(PreparationTest, RefusesBeforeAnyPressWithCodeAndWhy) {
  struct Case {
    std::string name;
    // Receives the page, table id, side and amount by reference, already set to values that pass,
    // so each case spoils one of them.
    std::function<void(FakeMultiplay&, std::string&, std::string&, std::int64_t&)> arrange;
    std::string code;
    std::string why;
  };
  // Adapts a change of the page alone to the four-argument form. `change` is captured by copy
  // because the returned lambda outlives this call's parameter.
  const auto page_only = [](std::function<void(FakeMultiplay&)> change) {
    return [change](FakeMultiplay& page, std::string&, std::string&, std::int64_t&) { change(page); };
  };
  // Several cases sit right at a limit. "evo_" and 61 letters make 65 bytes, one point short of
  // 30000 fails the wallet, and three seconds left are already too few. Keep such values next to
  // their limits when the limits change, or the cases stop guarding the edge.
  const std::vector<Case> cases = {
      {"bare prefix", [](auto&, std::string& table, auto&, auto&) { table = "evo_"; }, "evo_room_unavailable",
       "not_evo_table"},
      {"dot in id", [](auto&, std::string& table, auto&, auto&) { table = "evo_a.b"; }, "evo_room_unavailable",
       "not_evo_table"},
      {"capital prefix", [](auto&, std::string& table, auto&, auto&) { table = "EVO_a"; }, "evo_room_unavailable",
       "not_evo_table"},
      {"65 bytes", [](auto&, std::string& table, auto&, auto&) { table = "evo_" + std::string(61, 'a'); },
       "evo_room_unavailable", "not_evo_table"},
      {"word side", [](auto&, auto&, std::string& side, auto&) { side = "Player"; }, "evo_room_unavailable",
       "bad_side"},
      {"lower side", [](auto&, auto&, std::string& side, auto&) { side = "b"; }, "evo_room_unavailable", "bad_side"},
      {"menu", page_only([](FakeMultiplay& page) { page.menu_open = true; }), "evo_room_unavailable", "menu_open"},
      {"rules", page_only([](FakeMultiplay& page) { page.name = "lightning baccarat"; }), "evo_rules_unsupported",
       "rules"},
      {"cards", page_only([](FakeMultiplay& page) { page.cards = 1; }), "evo_betting_closed", "cards"},
      {"3 seconds", page_only([](FakeMultiplay& page) { page.seconds = 3; }), "evo_betting_closed", "seconds"},
      {"no timer", page_only([](FakeMultiplay& page) { page.seconds = std::nullopt; }), "evo_betting_closed",
       "seconds"},
      {"below min", page_only([](FakeMultiplay& page) { page.min = 50000; }), "evo_amount_unsupported", "limits"},
      {"wallet", page_only([](FakeMultiplay& page) { page.wallet = 29999; }), "evo_insufficient_points", "wallet"},
      {"spot unread", page_only([](FakeMultiplay& page) { page.stake_unreadable = true; }), "evo_room_unavailable",
       "no_spot"},
      {"no plan", [](auto&, auto&, auto&, std::int64_t& amount) { amount = 2500; }, "evo_amount_unsupported",
       "no_chip_plan"},
      {"probe silent", page_only([](FakeMultiplay& page) {
         // A JSON null parses but is no record, so read_room_probe gives nothing and probe_room
         // reports "probe_parse".
         page.answers["evo_probe"] = [](const Json&) { return EvalResult("null"); };
       }),
       "evo_room_unavailable", "probe_parse"},
  };
  for (const Case& test : cases) {
    // A fresh page for each case keeps one case's change from reaching the next.
    FakeMultiplay play(window);
    std::string table = "evo_baccarat_7", side = "B";
    std::int64_t amount = 30000;
    test.arrange(play, table, side, amount);
    EXPECT_EQ(prepare(table, side, amount), fail(test.code)) << test.name;
    EXPECT_EQ(refused_why(), test.why) << test.name;
    // The refusal must come before any click, since a click could already have changed the page.
    EXPECT_TRUE(play.clicks.empty()) << test.name;
  }
}

// The same order with one second left is refused as "late" when the margin is kept, and accepted
// with DeadlineMargin::none. The room is the same in both calls, so the margin alone makes the
// difference.
TEST_F(PreparationTest, ALateOrderKeepsItsMarginUnlessItIsACopy) {
  EXPECT_EQ(prepare("evo_baccarat_7", "P", 10000, 1s), fail(std::string(evo_code::betting_closed)));
  EXPECT_EQ(refused_why(), "late");
  EXPECT_TRUE(prepare("evo_baccarat_7", "P", 10000, 1s, DeadlineMargin::none));
}

TEST_F(PreparationTest, AnExpiredSessionNamesTheRefusalAndLeavesNoLine) {
  // Two cards on the table would by themselves refuse the order with the betting-closed code. The
  // expired session must replace that code and also keep the refused line and any report from
  // being written.
  page.cards = 2;
  page.upkeep = R"({"gate":"off","expired":true})";
  EXPECT_EQ(prepare(), fail(std::string(evo_code::session_expired)));
  EXPECT_EQ(last_line("evolution_order", "event", "refused"), nullptr);
  EXPECT_TRUE(reports.empty());
}

TEST_F(PreparationTest, MountsARoomScrolledOutOfTheList) {
  // The first probe misses the row, one mount scrolls the list, and the room is found on the
  // second probe after it. That makes the three probes counted at the end.
  page.found = false;
  page.mount_reply = {{"action", "evo_mount"}, {"moved", true}, {"reason", "scrolling"}};
  page.found_after_mount = 1;
  const Result<PreparedRoom> room = prepare();
  ASSERT_TRUE(room) << room.error();
  EXPECT_TRUE(room->mounted);
  EXPECT_EQ(std::ranges::count(page.requests, Json("evo_probe"), [](const Json& r) { return r["action"]; }), 3);
}

// Each mount that moved the list is followed by up to three probes. After the second round fails,
// evo_restore is sent last, so the list is put back even though the order is refused.
TEST_F(PreparationTest, ARoomThatNeverShowsIsRefusedAfterTwoMountsAndTheListGoesBack) {
  page.found = false;
  page.mount_reply = {{"action", "evo_mount"}, {"moved", true}, {"reason", "scrolling"}};
  EXPECT_EQ(prepare(), fail(std::string(evo_code::room_unavailable)));
  EXPECT_EQ(refused_why(), "not_mounted");
  const RecordedLine* line = last_line("evolution_order", "event", "refused");
  EXPECT_EQ(field(*line, "mount"), "missed");
  std::vector<std::string> actions;
  for (const Json& request : page.requests) actions.push_back(request["action"].get<std::string>());
  // The full order of requests is compared, so an extra probe or a restore sent too early fails as
  // well.
  EXPECT_EQ(actions, (std::vector<std::string>{"evo_probe", "evo_mount", "evo_probe", "evo_probe", "evo_probe",
                                               "evo_mount", "evo_probe", "evo_probe", "evo_probe", "evo_restore"}));
}

TEST_F(PreparationTest, AMountThatDidNotMoveIsNotTriedAgain) {
  // Without movement the refusal reads "not_found" rather than "not_mounted", and the log's
  // "mount" field tells why. An unfamiliar reason becomes "other", an extra key makes the whole
  // reply unreadable, and a null reply means "no_multiplay".
  const std::vector<std::pair<Json, std::string>> cases = {
      {{{"action", "evo_mount"}, {"moved", false}, {"reason", "mounted"}}, "already"},
      {{{"action", "evo_mount"}, {"moved", false}, {"reason", "no_list"}}, "no_list"},
      {{{"action", "evo_mount"}, {"moved", false}, {"reason", "weird"}}, "other"},
      {{{"action", "evo_mount"}, {"moved", false}, {"reason", "x"}, {"extra", 1}}, "mount_parse"},
      {nullptr, "no_multiplay"},
  };
  for (const auto& [reply, status] : cases) {
    FakeMultiplay play(window);
    play.found = false;
    play.mount_reply = reply;
    EXPECT_EQ(prepare(), fail(std::string(evo_code::room_unavailable)));
    EXPECT_EQ(refused_why(), "not_found") << status;
    EXPECT_EQ(field(*last_line("evolution_order", "event", "refused"), "mount"), status);
  }
}

}  // namespace
}  // namespace quorvane
