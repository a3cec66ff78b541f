#pragma once

#include <string_view>

#include "base/result.h"
#include "base/url.h"
#include "webview/command.h"

namespace quorvane {

inline constexpr std::string_view main_window_only = "This window cannot access the connection host.";
inline constexpr std::string_view live_bridge_only = "This window cannot use the live bridge.";

// A page of the program's own origin, in either of its two forms: no port, no user. Every path there is served from
// the program's own assets (a path without a file of its own shows the entry page), and the query and the fragment
// are the page's own settings and route.
bool is_own_origin(const Url& url);

// Admits a call only from the window "main" while it shows a page of the program's own origin. Refuses with
// `main_window_only`, whatever the cause, and records nothing.
Result<> require_main_window(const CommandCall& call);

}  // namespace quorvane
