#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "webview/webview.h"

namespace quorvane {

inline constexpr std::string_view entry_page = "http://quorvane.localhost/index.html";
inline constexpr std::string_view device_name_placeholder = "'__QUORVANE_DEVICE_NAME__'";

// Flags that keep pages in hidden and covered windows running at full speed; the browser takes them once for all
// its windows.
inline const std::vector<std::string> background_flags = {"--disable-renderer-backgrounding",
                                                          "--disable-background-timer-throttling",
                                                          "--disable-backgrounding-occluded-windows"};

// A JSON string: `"` and `\` escaped, \b \t \n \f \r, \u00XX for the other characters below U+0020, everything else
// as it is.
std::string json_string_literal(std::string_view text);

// Every occurrence of the placeholder, quotes included, replaced by the device name as a JSON string.
std::string put_device_name(std::string_view script, std::string_view device_name);

// The main window's initialization scripts, top frame only, in their order: the bridge transport followed by the
// live transport as one script with the device name put in, then the video panel and the video preview.
std::vector<InitializationScript> main_window_scripts(std::string_view device_name);

// "main" on the entry page, 1440 x 960 and at least 960 x 640. It navigates only within the entry page of the own
// origin and opens no window.
WindowOptions main_window_options(std::vector<InitializationScript> scripts);

}  // namespace quorvane
