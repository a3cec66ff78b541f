#pragma once

#include <string_view>

#include "webview/window_events.h"

namespace quorvane::devtools {

// The kind of a failed navigation, from the browser's error text such as "net::ERR_NAME_NOT_RESOLVED".
NavigationError navigation_error_of(std::string_view error_text);

}  // namespace quorvane::devtools
