#pragma once

#include <string_view>

#include "base/result.h"
#include "base/url.h"
#include "webview/command.h"

namespace quorvane {

inline constexpr std::string_view main_window_only = "This window cannot access the connection host.";
inline constexpr std::string_view live_bridge_only = "This window cannot use the live bridge.";

// The entry page on the program's own origin, in either of its two forms: no port, no user, the path "/" or
// "/index.html", no query. A fragment is the page's own route and is not looked at.
bool is_own_origin(const Url& url);

// Admits a call only from the window "main" while it shows the entry page. Refuses with `main_window_only`, whatever
// the cause, and records nothing.
Result<> require_main_window(const CommandCall& call);

}  // namespace quorvane
