#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/event_loop.h"
#include "base/result.h"
#include "main/application.h"
#include "webview/command.h"

namespace quorvane {

inline constexpr std::string_view shell_open_failed = "download_open_failed";

// Hands `target` to the system's opener. A failure records the event shell_open/<scheme>/failed and gives
// `shell_open_failed`.
Result<> open_with_shell(const std::string& target);

using ShellOpen = std::function<Result<>(const std::string& target)>;

// The guide page under the server origin ("/guide/" on its scheme, host and port), opened through `open`. Gives
// "guide_unavailable" for an origin that is not http or https, and "guide_open_failed".
Result<> open_guide_page(std::string_view server_origin, const ShellOpen& open);

// One of the three pages that the desktop commands open.
enum class ShellPage { guide, windows_update, windows_security };

// The command of `page`: the guard, the opening as blocking work, one log line, and null or an error code.
void desktop_open_shell_page(CommandCall& call, EventLoop& loop, const DesktopState& desktop, ShellPage page,
                             ShellOpen open);

void run_desktop_open_guide_page(CommandCall& call, Application& app);
void run_desktop_open_windows_update(CommandCall& call, Application& app);
void run_desktop_open_windows_security(CommandCall& call, Application& app);

}  // namespace quorvane
