/*
 * Stands in for the vendor page in tests by answering page-script calls and mouse presses from
 * state held in memory. A script reaching the window is decoded into a request, recorded and
 * answered; an answer that gives a point also stores which control lies there. A later press at
 * that point is looked up and changes the tray, selection or stakes that the next probe reports,
 * so a control has to be asked for before it can be pressed. InputFixture sets a DemoInput beside
 * this page and collects its log lines, failures and reports for tests to search.
 */
#include "evolution/testing/fake_multiplay.h"

#include <cmath>

#include "evolution/input/evolution_order.h"
#include "scripts/vendor/demo_input.h"

namespace quorvane {
namespace {

template <typename T>
Json optional_json(const std::optional<T>& value) {
  return value ? Json(*value) : Json();
}

}  // namespace

// Both hooks capture this, so the object must stay at its address for as long as the window can
// call them.
FakeMultiplay::FakeMultiplay(std::shared_ptr<FakeWindow> shown) : window(std::move(shown)) {
  window->page = [this](const std::string& script) { return answer(script); };
  window->mouse = [this](MouseEvent event, Point point) -> std::optional<bool> {
    if (event == MouseEvent::pressed) click(point);
    return true;
  };
}

Json FakeMultiplay::request_of(const std::string& script) {
  // The JSON is expected after the script text with one character on each side of it. With a text
  // of 100 characters and a script of 130, the 28 characters from index 101 are parsed.
  const std::string_view text = scripts::vendor::demo_input;
  if (!script.starts_with(text) || script.size() < text.size() + 2) return nullptr;
  return Json::parse(script.substr(text.size() + 1, script.size() - text.size() - 2));
}

// Without a room, the room's own values turn null and cards turns 0, while menu, tray, chips,
// selection and wallet are still reported.
Json FakeMultiplay::probe_reply(const Json& request) const {
  const bool room = found;
  Json reply = {{"action", "evo_probe"},
                {"found", room},
                {"menuOpen", menu_open},
                {"selected", optional_json(selected)},
                {"chips", chips},
                {"revolver", tray_open},
                {"seconds", room ? optional_json(seconds) : Json()},
                {"cards", room ? cards : 0},
                {"min", room ? optional_json(min) : Json()},
                {"max", room ? optional_json(max) : Json()},
                {"player", room && !stake_unreadable ? Json(player) : Json()},
                {"banker", room && !stake_unreadable ? Json(banker) : Json()},
                {"wallet", optional_json(wallet)},
                {"name", room ? optional_json(name) : Json()}};
  if (request.contains("side")) reply["spot"] = room ? spot : "no_room";
  if (room && clock) reply["clock"] = *clock;
  return reply;
}

std::optional<EvalResult> FakeMultiplay::answer(const std::string& script) {
  // Status reads are answered before decoding, so they do not appear in requests. The status goes
  // out as a JSON string, not as an object.
  if (script.find("__quorvaneDemoUpkeepStatus") != std::string::npos) {
    return to_json_text(Json(upkeep.value_or("null")));
  }
  const Json request = request_of(script);
  if (request.is_null()) return "null";
  requests.push_back(request);
  const std::string action = request.value("action", "");
  const auto remember = [&](double x, double y) {
    // Keyed by the exact coordinates: a press must repeat them, and a later answer at the same
    // point replaces the earlier control.
    pointed_[{x, y}] = action == "evo_chip" ? "chip:" + std::to_string(request.value("amount", 0)) : action;
  };
  // An override replaces the built-in branch with its side effects, so an overridden probe does
  // not advance the countdown after a mount. Points it returns are still remembered, which keeps
  // them pressable.
  if (const auto custom = answers.find(action); custom != answers.end()) {
    std::optional<EvalResult> reply = custom->second(request);
    const Json read = reply && *reply ? Json::parse(**reply, nullptr, false) : Json();
    if (read.is_object() && read.contains("x")) remember(read["x"].get<double>(), read["y"].get<double>());
    return reply;
  }
  const auto point = [&](double x, double y) {
    remember(x, y);
    return to_json_text({{"action", action}, {"x", x}, {"y", y}});
  };
  if (action == "evo_probe") {
    // Counts down before the reply is built. With found_after_mount = 2 the counter starts at 3,
    // two probes miss the room and the third reports it.
    if (readings_after_mount_ > 0 && --readings_after_mount_ == 0) found = true;
    return to_json_text(probe_reply(request));
  }
  if (action == "evo_mount") {
    if (mount_reply.is_null()) return "null";
    if (mount_reply.value("moved", false) && found_after_mount >= 0) {
      found = false;
      readings_after_mount_ = found_after_mount + 1;
    }
    return to_json_text(mount_reply);
  }
  if (action == "evo_restore") return to_json_text({{"action", "evo_restore"}, {"restored", 0}});
  if (action == "open_chip") return point(100, 900);
  if (action == "evo_chip") {
    const auto chip = std::ranges::find(chips, request.value("amount", std::int64_t{0}));
    if (chip == chips.end() || !tray_open) return "null";
    // The x position follows the chip's index: with the default chips, 10000 is at index 2 and
    // gets x = 280.
    return point(200 + 40.0 * static_cast<double>(chip - chips.begin()), 850);
  }
  // Any side other than "Player" gets x = 420; click() tells the two spots apart by the boundary
  // at 400.
  if (action == "evo_spot") return request.value("side", "") == "Player" ? point(300, 400) : point(420, 400);
  return "null";
}

void FakeMultiplay::click(Point point) {
  const auto found_point = pointed_.find({point.x, point.y});
  if (found_point == pointed_.end()) return;
  const std::string& what = found_point->second;
  // Recorded before the effect, so a spot press with no chip selected still counts as a click
  // although no stake changes.
  clicks.push_back(what);
  if (what == "open_chip") {
    tray_open = !tray_open;
  } else if (what.starts_with("chip:")) {
    selected = std::stoll(what.substr(5));
    tray_open = false;
  } else if (what == "evo_spot" && selected) {
    // With 10000 selected and takes = 0.5, one press adds 5000. The wallet is left as it was.
    const auto taken = static_cast<std::int64_t>(std::llround(static_cast<double>(*selected) * takes));
    (point.x < 400 ? player : banker) += taken;
  }
}

InputFixture::InputFixture()
    : input(loop, test_vendor_hosts(),
            {.log = [this](std::string_view event,
                           LogFields fields) { lines.push_back({std::string(event), std::move(fields)}); },
             .failure =
                 [this](std::string_view flow, std::string_view stage, std::string_view reason, FailureFields fields) {
                   failures.push_back({std::string(flow), std::string(stage), std::string(reason), std::move(fields)});
                 },
             .queue =
                 [this](const OrderedJson& queued) {
                   for (const OrderedJson& report : queued) {
                     reports.emplace_back(report);
                     report_texts.push_back(report.dump());
                   }
                 }}) {
  settle_published_results(live, input);
}

// Returns the first match; a missing key and an empty value both give "".
std::string InputFixture::field(const RecordedLine& line, std::string_view key) const {
  const auto found = std::ranges::find(line.fields, key, &LogField::key);
  return found == line.fields.end() ? "" : found->value;
}

std::vector<std::string> InputFixture::steps(std::string_view event) const {
  std::vector<std::string> found;
  for (const RecordedLine& line : lines) {
    if (line.event != event) continue;
    const std::string step = field(line, "step");
    // A line with a step gives "step:result"; one without gives its "event" field instead.
    found.push_back(step.empty() ? field(line, "event") : step + ":" + field(line, "result"));
  }
  return found;
}

const RecordedLine* InputFixture::last_line(std::string_view event, std::string_view key,
                                            std::string_view value) const {
  // Searches from the newest line back. An empty value also matches lines that lack the key.
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    if (line->event == event && field(*line, key) == value) return &*line;
  }
  return nullptr;
}

}  // namespace quorvane
