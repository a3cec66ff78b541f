#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "base/event_loop.h"
#include "base/record.h"
#include "base/result.h"
#include "evolution/input/demo_input.h"
#include "webview/window.h"

namespace quorvane {

// The room video quality row of the drawer's Settings screen.
struct Quality {
  bool automatic = false;
  // 144 to 4320 lines.
  std::optional<std::uint32_t> height;

  static constexpr auto unknown_keys = UnknownKeys::refuse;
  static constexpr auto fields() {
    return std::tuple{field("auto", &Quality::automatic), field("height", &Quality::height)};
  }
  bool operator==(const Quality&) const = default;
};

// One table-family row to switch.
struct Change {
  std::string name;
  bool desired = false;

  static constexpr auto unknown_keys = UnknownKeys::refuse;
  static constexpr auto fields() {
    return std::tuple{field("name", &Change::name), field("desired", &Change::desired)};
  }
  bool operator==(const Change&) const = default;
};

// The drawer as the page reads it.
struct SettingsProbe {
  bool available = false;
  std::uint64_t revision = 0;
  std::uint64_t activity = 0;
  bool menu_open = false;
  bool settings_open = false;
  std::uint64_t total = 0;
  std::uint64_t enabled = 0;
  std::uint64_t desired = 0;
  std::uint64_t remaining = 0;
  std::uint64_t unknown = 0;
  std::optional<Change> next;
  // "closed", "menu", "settings", "quality", "custom" or "other".
  std::string screen;
  std::optional<Quality> quality;
  std::optional<std::uint32_t> quality_best;

  static constexpr auto unknown_keys = UnknownKeys::refuse;
  static constexpr auto fields() {
    return std::tuple{field("available", &SettingsProbe::available),
                      field("revision", &SettingsProbe::revision),
                      field("activity", &SettingsProbe::activity),
                      field("menuOpen", &SettingsProbe::menu_open),
                      field("settingsOpen", &SettingsProbe::settings_open),
                      field("total", &SettingsProbe::total),
                      field("enabled", &SettingsProbe::enabled),
                      field("desired", &SettingsProbe::desired),
                      field("remaining", &SettingsProbe::remaining),
                      field("unknown", &SettingsProbe::unknown),
                      field("next", &SettingsProbe::next),
                      field("screen", &SettingsProbe::screen),
                      field("quality", &SettingsProbe::quality),
                      field("qualityBest", &SettingsProbe::quality_best)};
  }
  bool operator==(const SettingsProbe&) const = default;
};

namespace settings_action_name {
inline constexpr std::string_view menu = "settings_menu";
inline constexpr std::string_view open = "settings_open";
inline constexpr std::string_view toggle = "settings_toggle";
inline constexpr std::string_view close = "settings_close";
inline constexpr std::string_view back = "settings_back";
inline constexpr std::string_view quality_open = "settings_quality_open";
inline constexpr std::string_view quality_custom = "settings_quality_custom";
inline constexpr std::string_view quality_pick = "settings_quality_pick";
}  // namespace settings_action_name

// Reads a reply of the "settings_probe" action: "parse" when it is no probe record, "invalid" when its values do not
// hang together.
Result<SettingsProbe> read_settings_probe(std::string_view reply);

// What the supervisor and the driver need of the page around a settings press.
struct SettingsPage {
  EventLoop& loop;
  DemoInput& input;
  std::shared_ptr<Window> window;

  // The window is an Evolution page of "live-vendor" and demo input is still at `generation`.
  bool generation_current(std::uint64_t generation) const;
};

// Reads the drawer; fails with an evaluation failure's name, "parse" or "invalid".
Task<Result<SettingsProbe>> settings_probe(const SettingsPage& page);

// The request of one action: its keys in byte order.
Json settings_action_request(const SettingsProbe& probe, std::string_view action, const std::optional<Change>& change);

// Presses one named control of the drawer, resolved twice by the page. Fails with "invalid_action", "not_current",
// "probe_unavailable", "target_unavailable", "hover_unavailable", "target_changed" or "input_unknown" (the click may
// have landed).
Task<Result<>> settings_action(const SettingsPage& page, const SettingsProbe& probe, std::string_view action,
                               std::uint64_t generation, std::optional<Change> change = std::nullopt);

}  // namespace quorvane
