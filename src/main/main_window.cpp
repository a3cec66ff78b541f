#include "main/main_window.h"

#include <fmt/format.h>

#include "base/text.h"
#include "main/guard.h"

#if __has_include("scripts/main/bridge_transport.h")
#include "scripts/main/bridge_transport.h"
#define QUORVANE_HAS_BRIDGE_TRANSPORT 1
#endif
#if __has_include("scripts/main/live_transport.h")
#include "scripts/main/live_transport.h"
#define QUORVANE_HAS_LIVE_TRANSPORT 1
#endif
#if __has_include("scripts/main/video_navigation.h")
#include "scripts/main/video_navigation.h"
#define QUORVANE_HAS_VIDEO_NAVIGATION 1
#endif
#if __has_include("scripts/main/video_preview.h")
#include "scripts/main/video_preview.h"
#define QUORVANE_HAS_VIDEO_PREVIEW 1
#endif

namespace quorvane {

std::string json_string_literal(std::string_view text) {
  std::string literal = "\"";
  for (const char c : text) {
    switch (c) {
      case '"': literal += "\\\""; break;
      case '\\': literal += "\\\\"; break;
      case '\b': literal += "\\b"; break;
      case '\t': literal += "\\t"; break;
      case '\n': literal += "\\n"; break;
      case '\f': literal += "\\f"; break;
      case '\r': literal += "\\r"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          literal += fmt::format("\\u{:04x}", static_cast<unsigned char>(c));
        } else {
          literal += c;
        }
    }
  }
  return literal + "\"";
}

std::string put_device_name(std::string_view script, std::string_view device_name) {
  return replace_all(script, device_name_placeholder, json_string_literal(device_name));
}

std::vector<InitializationScript> main_window_scripts(std::string_view device_name) {
  std::string bridge;
#ifdef QUORVANE_HAS_BRIDGE_TRANSPORT
  bridge += scripts::main::bridge_transport;
#endif
#ifdef QUORVANE_HAS_LIVE_TRANSPORT
  bridge.append(bridge.empty() ? "" : "\n").append(scripts::main::live_transport);
#endif
  std::vector<InitializationScript> scripts;
  if (!bridge.empty()) scripts.push_back({put_device_name(bridge, device_name), Frames::top});
#ifdef QUORVANE_HAS_VIDEO_NAVIGATION
  scripts.push_back({std::string(scripts::main::video_navigation), Frames::top});
#endif
#ifdef QUORVANE_HAS_VIDEO_PREVIEW
  scripts.push_back({std::string(scripts::main::video_preview), Frames::top});
#endif
  return scripts;
}

WindowOptions main_window_options(std::vector<InitializationScript> scripts) {
  return {.label = std::string(window_label::main),
          .title = "Quorvane",
          .url = Url::parse(entry_page).value(),
          .inner_size = {1440, 960},
          .minimum_inner_size = Size{960, 640},
          .scripts = std::move(scripts),
          .allow_navigation = [](const Url& target) { return is_own_origin(target); }};
}

}  // namespace quorvane
