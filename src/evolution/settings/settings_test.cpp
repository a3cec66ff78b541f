#include <gtest/gtest.h>

#include "evolution/settings/room_settings_supervisor.h"
#include "evolution/settings/room_sweep.h"
#include "evolution/settings/rooms_check.h"
#include "evolution/settings/settings_driver.h"
#include "evolution/testing/fake_multiplay.h"
#include "live/vendor_records.h"
#include "platform/testing/fake_files.h"
#include "scripts/vendor/demo_input.h"

namespace quorvane {
namespace {

// The vendor's drawer as the page's settings object reads and resolves it: a menu, a Settings screen of switch rows
// and the Quality and Custom screens. Clicks land where the page pointed.
struct FakeDrawer {
  struct Row {
    std::string name;
    bool on = false;
    bool wanted = false;
  };

  explicit FakeDrawer(std::shared_ptr<FakeWindow> shown) : window(std::move(shown)) {
    window->page = [this](const std::string& script) { return answer(script); };
    window->mouse = [this](MouseEvent event, Point point) -> std::optional<bool> {
      if (event == MouseEvent::pressed) click(point);
      return true;
    };
  }

  Json reading() const {
    std::uint64_t enabled = 0, desired = 0, remaining = 0;
    Json next = nullptr;
    const bool any_wanted_on = std::ranges::any_of(rows, [](const Row& r) { return r.wanted && r.on; });
    for (const Row& row : rows) {
      enabled += row.on;
      desired += row.wanted;
      remaining += row.on != row.wanted;
    }
    for (const bool switch_on : {true, false}) {
      for (const Row& row : rows) {
        if (next.is_null() && row.on != row.wanted && row.wanted == switch_on && (switch_on || any_wanted_on)) {
          next = {{"name", row.name}, {"desired", row.wanted}};
        }
      }
    }
    const bool on_settings = screen == "settings";
    return {{"available", true},
            {"revision", revision},
            {"activity", activity},
            {"menuOpen", screen != "closed"},
            {"settingsOpen", on_settings},
            {"total", on_settings ? rows.size() : 0},
            {"enabled", on_settings ? enabled : 0},
            {"desired", on_settings ? desired : 0},
            {"remaining", on_settings ? remaining : 0},
            {"unknown", 0},
            {"next", on_settings ? next : Json()},
            {"screen", screen},
            {"quality",
             on_settings ? Json{{"auto", quality_auto}, {"height", quality_auto ? Json() : Json(height)}} : Json()},
            {"qualityBest", screen == "custom" ? Json(offered) : Json()}};
  }

  std::optional<EvalResult> answer(const std::string& script) {
    if (script.ends_with("({action:'settings_probe'})")) return to_json_text(reading());
    if (script.find("__quorvaneDemoUpkeepStatus") != std::string::npos) return to_json_text(Json(upkeep));
    const Json request = FakeMultiplay::request_of(script);
    if (request.is_null()) return script.find("__quorvaneEvolutionSweep") != std::string::npos ? sweep : "null";
    const std::string action = request.value("action", "");
    if (request.value("revision", std::uint64_t{0}) != revision ||
        request.value("activity", std::uint64_t{0}) != activity)
      return "null";
    if (!point_for(action, request)) return "null";
    const std::pair<std::string, std::string> control = {action, request.value("name", "")};
    const auto known = std::ranges::find_if(pointed, [&](const auto& entry) { return entry.second == control; });
    const Point at = {known != pointed.end() ? known->first : 100.0 + static_cast<double>(pointed.size()) * 10, 200};
    pointed[at.x] = control;
    return to_json_text(Json{{"x", at.x}, {"y", at.y}, {"action", action}});
  }

  bool point_for(const std::string& action, const Json& request) const {
    if (action == "settings_menu") return screen == "closed";
    if (action == "settings_open") return screen != "closed" && screen != "settings";
    if (action == "settings_close") return screen != "closed";
    if (action == "settings_toggle") return screen == "settings";
    if (action == "settings_quality_open") return screen == "settings";
    if (action == "settings_quality_custom") return screen == "quality";
    if (action == "settings_back") return screen == "quality" || screen == "custom";
    if (action == "settings_quality_pick") return screen == "custom" && request.value("height", Json()) == offered;
    return false;
  }

  void click(Point at) {
    const auto found = pointed.find(at.x);
    if (found == pointed.end()) return;
    const auto [action, name] = found->second;
    clicks.push_back(action);
    if (action == "settings_menu") screen = "menu";
    if (action == "settings_open") screen = "settings";
    if (action == "settings_close") screen = "closed";
    if (action == "settings_quality_open") screen = "quality";
    if (action == "settings_quality_custom") screen = "custom";
    if (action == "settings_back") screen = screen == "custom" ? "quality" : "settings";
    if (action == "settings_quality_pick") {
      quality_auto = false;
      height = offered;
    }
    if (action == "settings_toggle") {
      for (Row& row : rows) {
        if (row.name == name && toggles_take) row.on = !row.on;
      }
    }
  }

  std::shared_ptr<FakeWindow> window;
  std::string screen = "closed";
  std::vector<Row> rows = {{"스피드 바카라 A", false, true}, {"Baccarat Squeeze", true, false}};
  bool quality_auto = false;
  std::uint32_t height = 720;
  std::uint32_t offered = 1080;
  std::uint64_t revision = 3;
  std::uint64_t activity = 0;
  bool toggles_take = true;
  std::string sweep = "null";
  std::string upkeep = "null";
  std::map<double, std::pair<std::string, std::string>> pointed;
  std::vector<std::string> clicks;
};

class SettingsTest : public InputFixture, public testing::Test {
 protected:
  SettingsTest() {
    input.set_maintenance_off(false);
    window->options.menu = Menu{.items = {{.id = std::string(demo_menu_item::maintenance), .checked = false}}};
  }

  SettingsProbe probe_now() { return *read_settings_probe(to_json_text(drawer.reading())); }

  SettingsRunOutcome drive(std::uint32_t attempt = 1) {
    return loop.run(drive_settings_menu(page, probe_now(), 5s, alive, input.generation(), attempt));
  }

  FakeDrawer drawer{window};
  SettingsPage page{.loop = loop, .input = input, .window = window};
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

TEST(SettingsProbeTest, ReadsTheDrawerStrictlyAndChecksThatItHangsTogether) {
  const Json valid = {{"available", true},
                      {"revision", 1},
                      {"activity", 0},
                      {"menuOpen", true},
                      {"settingsOpen", true},
                      {"total", 2},
                      {"enabled", 1},
                      {"desired", 1},
                      {"remaining", 2},
                      {"unknown", 0},
                      {"next", nullptr},
                      {"screen", "settings"},
                      {"quality", {{"auto", true}, {"height", nullptr}}},
                      {"qualityBest", nullptr}};
  const auto with = [&](std::string_view key, Json value) {
    Json changed = valid;
    changed[key] = std::move(value);
    return to_json_text(changed);
  };
  const std::vector<std::pair<std::string, std::string>> cases = {
      {to_json_text(valid), "ok"},
      {"null", "parse"},
      {to_json_text(to_json_text(valid)), "parse"},
      {with("openControls", true), "parse"},
      {with("total", 257), "invalid"},
      {with("remaining", 3), "invalid"},
      {with("settingsOpen", false), "invalid"},
      {with("next", {{"name", std::string(81, 'a')}, {"desired", true}}), "invalid"},
      {with("next", {{"name", "a\tb"}, {"desired", true}}), "invalid"},
      {with("next", {{"name", std::string(80 * 3 / 3, 'a')}, {"desired", true}}), "ok"},
      {with("quality", {{"auto", false}, {"height", 143}}), "invalid"},
      {with("qualityBest", 4321), "invalid"},
  };
  for (const auto& [reply, read] : cases) {
    const Result<SettingsProbe> probe = read_settings_probe(reply);
    EXPECT_EQ(probe ? "ok" : probe.error(), read) << reply;
  }
  // Eighty Korean letters are 240 bytes and still a valid name.
  std::string korean;
  for (int i = 0; i < 80; ++i) korean += "가";
  EXPECT_TRUE(read_settings_probe(with("next", {{"name", korean}, {"desired", true}})));
}

TEST_F(SettingsTest, PressesOnlyWhereBothResolvesAgreeAndAlwaysReleases) {
  const SettingsProbe probe = probe_now();
  const auto answered = [&](std::vector<std::string> replies) {
    auto left = std::make_shared<std::vector<std::string>>(std::move(replies));
    window->page = [left](const std::string&) -> std::optional<EvalResult> {
      std::string next = left->front();
      if (left->size() > 1) left->erase(left->begin());
      return next;
    };
  };
  const auto act = [&] {
    return outcome(loop.run(settings_action(page, probe, settings_action_name::menu, input.generation())));
  };
  const std::string first = R"({"x":100,"y":200,"action":"settings_menu"})";
  answered({first, R"({"x":101,"y":199,"action":"settings_menu"})"});
  EXPECT_EQ(act(), "ok");
  ASSERT_EQ(window->mouse_events.size(), 3u);
  EXPECT_EQ(window->mouse_events[2].second, (Point{101, 199}));

  window->mouse_events.clear();
  answered({first, R"({"x":101.5,"y":200,"action":"settings_menu"})"});
  EXPECT_EQ(act(), "target_changed");
  EXPECT_EQ(window->mouse_events.size(), 1u);

  window->mouse_events.clear();
  answered({first});
  window->mouse = [](MouseEvent event, Point) -> std::optional<bool> { return event != MouseEvent::pressed; };
  EXPECT_EQ(act(), "input_unknown");
  ASSERT_EQ(window->mouse_events.size(), 3u);
  EXPECT_EQ(window->mouse_events[2].first, MouseEvent::released);

  EXPECT_EQ(outcome(loop.run(settings_action(page, probe, "settings_probe", input.generation()))), "invalid_action");
  EXPECT_EQ(outcome(loop.run(settings_action(page, probe, settings_action_name::menu, input.generation() + 1))),
            "not_current");
}

TEST_F(SettingsTest, DrivesAClosedDrawerToTheWantedRowsAndQualityAndClosesWhatItOpened) {
  drawer.quality_auto = true;
  const SettingsRunOutcome outcome = drive();
  EXPECT_EQ(outcome.kind, SettingsRunKind::ready);
  EXPECT_EQ(drawer.clicks,
            (std::vector<std::string>{"settings_menu", "settings_open", "settings_quality_open",
                                      "settings_quality_custom", "settings_quality_pick", "settings_back",
                                      "settings_back", "settings_toggle", "settings_toggle", "settings_close"}));
  EXPECT_EQ(drawer.screen, "closed");
  const RecordedLine* end = last_line("room_settings", "phase", "ready");
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(field(*end, "changed"), "2");
  EXPECT_EQ(field(*end, "menuClosed"), "true");
  EXPECT_EQ(field(*end, "qualityFrom"), "auto");
  EXPECT_EQ(field(*end, "quality"), "1080");
  EXPECT_EQ(field(*end, "qualityStep"), "back");
  EXPECT_TRUE(window->scripts.back().starts_with(R"(window.__quorvaneEvolutionSettingsStatus={"phase":"ready")"));
  EXPECT_TRUE(reports.empty());
}

TEST_F(SettingsTest, GivesWayToTheOperatorAndLeavesAnOpenDrawerOpen) {
  drawer.screen = "settings";
  drawer.rows = {{"스피드 바카라 A", true, true}};
  EXPECT_EQ(drive().kind, SettingsRunKind::ready);
  EXPECT_TRUE(drawer.clicks.empty());

  drawer.rows = {{"스피드 바카라 A", false, true}};
  window->mouse = [this](MouseEvent event, Point point) -> std::optional<bool> {
    if (event == MouseEvent::pressed) {
      drawer.click(point);
      ++drawer.activity;  // the operator's own press in the same moment
    }
    return true;
  };
  const SettingsRunOutcome outcome = drive();
  EXPECT_EQ(outcome.kind, SettingsRunKind::interrupted);
  EXPECT_EQ(outcome.reason, "user_input");
  EXPECT_EQ(drawer.screen, "settings");
}

TEST_F(SettingsTest, AToggleThatDoesNotTakeFailsAtOnceAndOnlyTheThirdAttemptIsReported) {
  drawer.screen = "settings";
  drawer.toggles_take = false;
  const SettingsRunOutcome first = drive(1);
  EXPECT_EQ(first.reason, "no_change");
  EXPECT_EQ(first.phase, "retrying");
  EXPECT_TRUE(reports.empty());
  const SettingsRunOutcome third = drive(3);
  EXPECT_EQ(third.phase, "failed");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0]["kind"], "room_settings_failed");
  EXPECT_EQ(reports[0]["message"], "방 설정 못 함: no_change");
}

TEST(RoomSweepTest, ReadsThePagesSweepReply) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"state":"ended","why":"done","swept":256,"total":256,"ms":600000,"steps":100})", "ended"},
      {R"("{\"state\":\"running\",\"why\":\"\",\"swept\":1,\"total\":2,\"ms\":3,\"steps\":1}")", "running"},
      {R"("null")", "no_observer"},
      {R"({"state":"ended","why":"done","swept":257,"total":1,"ms":1,"steps":1})", "invalid"},
      {R"({"state":"Ended","why":"done","swept":1,"total":1,"ms":1,"steps":1})", "invalid"},
      {R"({"state":"ended","why":"no list","swept":1,"total":1,"ms":1,"steps":1})", "invalid"},
      {R"({"state":"ended","why":"done","swept":1,"total":1,"ms":1})", "parse"},
      {R"({"state":"ended","why":"done","swept":3.5,"total":1,"ms":1,"steps":1})", "parse"},
  };
  for (const auto& [reply, read] : cases) {
    const SweepOutcome outcome = read_sweep_reply(EvalResult(reply));
    const auto* status = std::get_if<SweepStatus>(&outcome);
    EXPECT_EQ(status ? status->state : std::string(std::get<std::string_view>(outcome)), read) << reply;
  }
}

TEST(RoomsCheckTest, NamesTheScreenOfTheAddress) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"https://a.test/frontend/evo/r2/#app=baccarat.multiplay", "baccarat.multiplay"},
      {"https://a.test/x?APP=1&app=Baccarat.MultiPlay", "baccarat.multiplay"},
      {"https://a.test/x#app=&category=live", "lobby"},
      {"https://a.test/x#app=" + std::string(60, 'a'), std::string(40, 'a')},
      {"https://a.test/", "none"},
  };
  for (const auto& [address, route] : cases) EXPECT_EQ(screen_route(Url::parse(address)), route) << address;
  EXPECT_EQ(screen_route(std::nullopt), "unknown");
}

class SupervisorTest : public SettingsTest {
 protected:
  SupervisorTest() {
    live.mark_opening();
    live.mark_open();
  }

  void start() {
    loop.spawn(room_settings_supervisor({.loop = loop,
                                         .live = live,
                                         .input = input,
                                         .window = window,
                                         .alive = alive,
                                         .files = files,
                                         .data_dir = "/data",
                                         .memory = memory}));
  }

  std::vector<std::string> alerts() const {
    std::vector<std::string> told;
    for (const RecordedLine& line : lines) {
      if (line.event == "evolution_upkeep" && !field(line, "tell").empty()) told.push_back(field(line, "tell"));
    }
    return told;
  }

  FakeFiles files{loop};
  VendorPageMemory memory;
};

TEST_F(SupervisorTest, FitsTheWindowOnceToTheHeightOfItsWorkArea) {
  const Geometry window_of_960{.position = {40, 120}, .outer_size = {1200, 1000}, .inner_size = {1200, 960}};
  struct Case {
    const char* name;
    WindowState state;
    int work_height;
    Position position;
    int inner_height;
  };
  for (const Case& c : {Case{"fitted", WindowState::normal, 1040, {40, 0}, 1000},
                        Case{"already within 8 pixels", WindowState::normal, 1008, {40, 120}, 960},
                        Case{"maximized", WindowState::maximized, 1040, {40, 120}, 960}}) {
    VendorPageMemory process;
    const PageMemoryContext context{loop, files, "/data", live, input.reports(), process};
    window->shape = window_of_960;
    window->shape.state = c.state;
    window->shape.work_area_size = {1920, c.work_height};
    loop.run(fit_vendor_window_once(context, *window));
    EXPECT_EQ(window->shape.position, c.position) << c.name;
    EXPECT_EQ(window->shape.inner_size.height, c.inner_height) << c.name;
    // Decided once for the process: the same window later, restored or smaller, is left alone.
    window->shape = window_of_960;
    window->shape.work_area_size = {1920, 1040};
    loop.run(fit_vendor_window_once(context, *window));
    EXPECT_EQ(window->shape.inner_size.height, 960) << c.name;
  }
  const RecordedLine* fit = last_line("vendor_fit", "from", "960");
  ASSERT_NE(fit, nullptr);
  EXPECT_EQ(fit->fields, (LogFields{{"from", "960"}, {"to", "1000"}, {"top", "0"}, {"workHeight", "1040"}}));

  // Before the browser tells the window's screen nothing is decided, so the fit follows once it does.
  VendorPageMemory process;
  const PageMemoryContext context{loop, files, "/data", live, input.reports(), process};
  window->shape = window_of_960;
  loop.run(fit_vendor_window_once(context, *window));
  EXPECT_FALSE(process.fit_decided);
  window->shape.work_area_size = {1920, 1040};
  loop.run(fit_vendor_window_once(context, *window));
  EXPECT_EQ(window->shape.inner_size.height, 1000);
}

TEST_F(SupervisorTest, RaisesTheStuckAlertOnceAfterSixMinutesOfAPageWithoutStatus) {
  drawer.screen = "settings";
  drawer.rows = {{"스피드 바카라 A", true, true}};
  start();
  loop.advance(359s);
  EXPECT_TRUE(alerts().empty());
  loop.advance(40s);
  EXPECT_EQ(alerts(), std::vector<std::string>{"evo_upkeep_stuck"});
  loop.advance(30min);
  EXPECT_EQ(alerts().size(), 1u);
  const auto stuck = std::ranges::find(reports, Json("evo_upkeep_stuck"), [](const Json& r) { return r["kind"]; });
  ASSERT_NE(stuck, reports.end());
  EXPECT_EQ((*stuck)["message"], "에볼 세션 유지가 6분 넘게 못 걸음 · 상태를 못 읽음(스크립트가 안 돎)");
  // The routine line came at the first reading and then every 5 minutes: at 0, 5, ... and 35 of the 36 minutes.
  EXPECT_EQ(
      std::ranges::count_if(
          lines, [&](const RecordedLine& l) { return l.event == "evolution_upkeep" && field(l, "tell").empty(); }),
      8);
  *alive = false;
  loop.advance(3s);
}

TEST_F(SupervisorTest, TellsOneAlertPerReadingAndAnExpiredPageJustOpenedOnlyInTheLog) {
  drawer.screen = "settings";
  drawer.rows = {{"스피드 바카라 A", true, true}};
  set_expected_vendor_url(ExpectedVendorUrl{*normalize_evolution_url(*window->url()), loop.now() + 20s});
  // The expired page is told; the zero balance of that same reading starts its minute only at the next one.
  drawer.upkeep = R"({"gate":"not_ready","label":"no_controller","expired":true,"balanceRead":true,"balanceAmount":0})";
  start();
  loop.advance(2s);
  EXPECT_EQ(alerts(), std::vector<std::string>{"evo_session_expired"});
  const RecordedLine* expired = last_line("evolution_upkeep", "tell", "evo_session_expired");
  ASSERT_NE(expired, nullptr);
  EXPECT_EQ(field(*expired, "resume"), "true");
  EXPECT_EQ(field(*expired, "sent"), "false");
  drawer.upkeep = R"({"gate":"balance","balanceRead":true,"balanceAmount":0})";
  loop.advance(60s);
  EXPECT_EQ(alerts().size(), 1u);
  loop.advance(30s);
  EXPECT_EQ(alerts(), (std::vector<std::string>{"evo_session_expired", "evo_balance_zero"}));
  std::vector<Json> told;
  for (const Json& report : reports) {
    if (report["kind"].get<std::string>().starts_with("evo_")) told.push_back(report);
  }
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0]["message"], "에볼 잔고가 ₩0 으로 읽힘 · 잔고 · 로비 · 게임 화면");
  *alive = false;
  loop.advance(3s);
  set_expected_vendor_url(std::nullopt);
}

TEST_F(SupervisorTest, ArmsOnceDrivesTheDrawerAndStepsAsideFromAWaitingOrder) {
  drawer.sweep = R"({"state":"started","why":"","swept":0,"total":9,"ms":0,"steps":0})";
  start();
  loop.advance(2s);
  EXPECT_TRUE(input.armed());
  EXPECT_EQ(window->menu_item(demo_menu_item::maintenance).checked, true);
  drawer.sweep = R"({"state":"running","why":"","swept":3,"total":9,"ms":300,"steps":2})";
  loop.advance(1s);
  ++input.waiting_orders;
  drawer.sweep = R"({"state":"ended","why":"yield","swept":3,"total":9,"ms":400,"steps":2})";
  loop.advance(200ms);
  const RecordedLine* swept = last_line("evolution_sweep", "result", "stopped");
  ASSERT_NE(swept, nullptr);
  EXPECT_EQ(field(*swept, "why"), "yield");
  --input.waiting_orders;
  loop.advance(30s);
  EXPECT_NE(last_line("room_settings", "phase", "ready"), nullptr);
  EXPECT_EQ(drawer.screen, "closed");
  *alive = false;
  loop.advance(3s);
}

}  // namespace
}  // namespace quorvane
