#include "main/main_window.h"

#include "base/json.h"
#include "base/text.h"
#include "main/guard.h"
#include "scripts/main/bridge_transport.h"
#include "scripts/main/live_transport.h"
#include "scripts/main/video_panel.h"
#include "scripts/main/video_preview.h"

namespace quorvane {

// The JSON writer's own escaping is exactly this rule.
std::string json_string_literal(std::string_view text) { return to_json_text(std::string(text)); }

std::string put_device_name(std::string_view script, std::string_view device_name) {
  return replace_all(script, device_name_placeholder, json_string_literal(device_name));
}

std::vector<InitializationScript> main_window_scripts(std::string_view device_name) {
  // The bridge transport and the live transport are two parts of one script.
  std::string bridge = std::string(scripts::main::bridge_transport) + "\n" + std::string(scripts::main::live_transport);
  // Then the room panel and the video preview, each standing back once the interface draws its own.
  return {{put_device_name(bridge, device_name), Frames::top},
          {std::string(scripts::main::video_panel), Frames::top},
          {std::string(scripts::main::video_preview), Frames::top}};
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
