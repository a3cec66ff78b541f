#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "main/context/assets.h"
#include "platform/files.h"

namespace quorvane {

inline constexpr std::string_view could_not_start = "Quorvane could not start. Check the packaged configuration and runtime.";
inline constexpr std::string_view launch_overrides_refused = "This desktop app does not accept launch overrides.";

enum class FailureKind { io, webview, other };

// Why the application did not reach its event loop.
struct StartupFailure {
  std::string text;
  FailureKind kind = FailureKind::other;
  // The I/O error's category ("Other", "NotFound"), or the name of the webview layer's failure ("BrowserStart").
  std::string_view detail;
};

// "io_" and the category, "webview_" and at most 18 characters of the failure's name, or "other".
std::string startup_failure_reason(const StartupFailure& failure);

// Logs and queues the failure at once as flow "startup" with the stage reached, when the data folder is known;
// otherwise does nothing.
void report_startup_failure(const StartupFailure& failure);

// Writes app-last-start.txt, prepares the keeper copy and starts it on this process. Nothing here stops the start.
void start_keeper(const Path& data_dir);

// The process entry, after the program path: the keeper, the update runner or the application, by the first
// argument. Returns the process exit code.
int run_process(std::vector<std::string> arguments, AssetStoreRecord web_assets);

}  // namespace quorvane
