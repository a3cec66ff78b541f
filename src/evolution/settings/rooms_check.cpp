/*
 * Records why no rooms have shown up, as one log line and one queued report built from the same
 * facts. The address is reduced to a path class and a short screen name, and the frame census is
 * read from its script's reply. These then join the settings probe and the observer marker, and
 * the drawer's availability and the screen name choose the message. A fact that could not be read
 * is written as a dash in the log and as null in the report.
 */
#include "evolution/settings/rooms_check.h"

#include "base/text.h"

namespace quorvane {
namespace {

constexpr std::size_t route_max = 40;

// Cuts at &, / and ?, so "/a?app=b" gives an empty item, "a" and "app=b". The loop runs one past
// the end to add the last item. The views point into the caller's text, which must outlive them.
std::vector<std::string_view> items_of(std::string_view text) {
  std::vector<std::string_view> items;
  std::size_t start = 0;
  for (std::size_t at = 0; at <= text.size(); ++at) {
    if (at == text.size() || text[at] == '&' || text[at] == '/' || text[at] == '?') {
      items.push_back(text.substr(start, at - start));
      start = at + 1;
    }
  }
  return items;
}

// The trailing slash is part of the test, so "/frontend/evo" alone is other.
std::string path_class(const std::optional<Url>& address) {
  if (!address) return "unknown";
  return to_ascii_lower(address->path).starts_with("/frontend/evo/") ? "frontend_evo" : "other";
}

}  // namespace

std::optional<FrameCensus> read_frame_census(std::string_view reply) {
  // The outer optional tells an unreadable text from a null, which is a valid answer without a
  // census; only the unreadable one leads to the second try as a quoted string.
  const auto read = [](std::string_view text) -> std::optional<std::optional<FrameCensus>> {
    const auto json = parse_json_strict(text, 2);
    if (!json) return std::nullopt;
    if (json->is_null()) return std::optional<FrameCensus>();
    Result<FrameCensus> value = read_json<FrameCensus>(*json);
    if (!value) return std::nullopt;
    return std::optional(*value);
  };
  if (auto direct = read(reply)) return *direct;
  const auto quoted = parse_json_strict(reply, 1);
  if (!quoted || !quoted->is_string()) return std::nullopt;
  return read(quoted->get_ref<const std::string&>()).value_or(std::nullopt);
}

std::string screen_route(const std::optional<Url>& address) {
  if (!address) return "unknown";
  // Named copies, because the items below are views into them.
  const std::string fragment = address->fragment.value_or("");
  const std::string query = address->query.value_or("");
  std::vector<std::string_view> items = items_of(fragment);
  for (const std::string_view item : items_of(query)) items.push_back(item);
  for (const std::string_view item : items) {
    if (!item.starts_with("app=")) continue;
    std::string kept;
    // Drops other characters and stops at 40 kept ones, so the name stays short and plain in logs:
    // "app=Baccarat.Multiplay" gives "baccarat.multiplay". An item with nothing left is passed
    // over for the next one.
    for (const char c : item.substr(4)) {
      if (kept.size() == route_max) break;
      if (is_ascii_alphanumeric(c) || c == '-' || c == '.' || c == '_') kept += c;
    }
    if (!kept.empty()) return to_ascii_lower(kept);
  }
  // Looked at only after every item has failed as "app=", so a category before an app name does
  // not win.
  for (const std::string_view item : items) {
    if (item.starts_with("category=")) return "lobby";
  }
  return "none";
}

void evolution_rooms_check(const InputReports& reports, const std::optional<Url>& address, Duration waited,
                           const std::optional<SettingsProbe>& probe, std::optional<bool> observer,
                           const std::optional<FrameCensus>& frames) {
  const std::string route = screen_route(address);
  const std::string path = path_class(address);
  const std::int64_t waited_ms = std::max<std::int64_t>(0, whole_ms(waited));
  const std::string viewport = frames ? std::to_string(frames->w) + "x" + std::to_string(frames->h) : "-";
  reports.write_log("evolution_rooms", {{"result", "none"},
                                        {"waitedMs", std::to_string(waited_ms)},
                                        {"path", path},
                                        {"probe", probe ? "true" : "false"},
                                        {"available", probe ? (probe->available ? "true" : "false") : "-"},
                                        {"total", probe ? std::to_string(probe->total) : "-"},
                                        {"observer", observer ? (*observer ? "true" : "false") : "-"},
                                        {"route", route},
                                        {"frames", frames ? std::to_string(frames->f) : "-"},
                                        {"crossFrames", frames ? std::to_string(frames->x) : "-"},
                                        {"viewport", viewport}});

  std::string message;
  // An available drawer means the multiplay page is there but its rooms were not read; anything
  // else is put down to the screen.
  if (probe && probe->available) {
    message = "에볼 멀티플레이에서 방을 못 읽음";
  } else {
    std::string detail;
    if (route == "none") {
      detail = "첫 화면(주소에 화면 이름 없음)";
    } else if (route == "lobby") {
      detail = "로비 화면";
    } else if (route == "unknown") {
      detail = "화면 주소를 못 읽음";
    } else if (route == "baccarat.multiplay") {
      detail = "멀티플레이 주소인데 목록 없음";
      // Frames of another origin are named here because the address is right and yet the list is
      // missing.
      if (frames && frames->x > 0) detail += " · 다른 출처 창 틀 " + std::to_string(frames->x) + "개";
    } else {
      detail = "다른 화면(" + route + ")";
    }
    // The five minutes in the text match the supervisor's 300 s delay for a drawer that is not
    // available, so the two must change together.
    message = "에볼 멀티플레이 화면을 못 찾음(5분) · " + detail;
  }
  const auto optional_json = [](bool present, const auto& value) { return present ? Json(value) : Json(); };
  reports.queue_report({{"kind", "evolution_no_rooms"},
                        {"message", message},
                        {"count", 1},
                        {"context",
                         {{"waitedMs", waited_ms},
                          {"probe", probe.has_value()},
                          {"available", optional_json(probe.has_value(), probe ? probe->available : false)},
                          {"total", optional_json(probe.has_value(), probe ? probe->total : 0)},
                          {"menuOpen", optional_json(probe.has_value(), probe ? probe->menu_open : false)},
                          {"screen", optional_json(probe.has_value(), probe ? probe->screen : "")},
                          {"observer", observer ? Json(*observer) : Json()},
                          {"path", path},
                          {"route", route},
                          {"frames", optional_json(frames.has_value(), frames ? frames->f : 0)},
                          {"crossFrames", optional_json(frames.has_value(), frames ? frames->x : 0)},
                          {"viewport", frames ? Json(viewport) : Json()}}}});
}

}  // namespace quorvane
