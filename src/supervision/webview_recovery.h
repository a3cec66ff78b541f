#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/event_loop.h"
#include "evolution/input/input_reports.h"
#include "platform/files.h"
#include "webview/window.h"

namespace quorvane {

inline constexpr std::string_view webview_restarts_file = "webview-restarts.json";
inline constexpr std::string_view webview_repeated_file = "webview-repeated.txt";
inline constexpr std::string_view relaunch_script_file = "relaunch.cmd";

// What the main webview's recovery reaches: the data folder, the reports and the ways to start a new copy of the
// application and to end this one.
struct WebviewRecoveryServices {
  EventLoop& loop;
  Files& files;
  Path data_dir;
  InputReports reports;
  // Queues the "repeated_crash" report at most once an hour: (marker file, limit, context).
  std::function<void(std::string_view marker, std::uint32_t limit, Json context)> report_repeated_crash;
  // Starts this program again after `delay`, detached; fails with the stage and the error.
  std::function<Result<void, std::pair<std::string, IoError>>(Duration delay)> start_relaunch;
  std::function<void()> release_single_instance;
  std::function<void(int code)> request_exit;
  // The main window as it stands now, for a delayed reload.
  std::function<std::shared_ptr<Window>()> main_window;
};

// The main webview's restart limit: 3 recoveries in 30 minutes. Nothing to act now; a wait to act after it.
std::optional<std::int64_t> decide_webview_recovery(const WebviewRecoveryServices& services, std::string_view action,
                                                    std::int64_t uptime_s);

// The command script that starts `executable` again after `delay_s`: in the console's UTF-8 code page, with the path
// quoted so that no character of it expands or ends the command.
std::string build_relaunch_script(std::string_view executable, std::int64_t delay_s);
// Writes that script to `relaunch.cmd` in the data folder, replacing the last one, for a starter that hands it to the
// command interpreter; gives the script's path, or the stage "write_script" with the error.
Result<Path, std::pair<std::string, IoError>> write_relaunch_script(Files& files, const Path& data_dir,
                                                                    const Path& executable, std::int64_t delay_s);

// Reloads the main page once its renderer has gone, now or after the limit's wait, and starts the whole application
// again once the browser itself has gone.
class WebviewRecovery {
 public:
  explicit WebviewRecovery(WebviewRecoveryServices services) : services_(std::move(services)) {}

  // A process failure of a watched webview: the vendor window's renderer starts a vendor recovery, the main page's
  // renderer a reload, the browser a relaunch.
  void on_process_failed(std::string_view scope, ProcessFailure failure, Window& window, std::int64_t uptime_s,
                         const std::function<void(std::string_view cause)>& start_vendor_recovery);

  bool slow_reload_pending() const { return slow_reload_pending_; }

 private:
  void relaunch_application(std::int64_t uptime_s);
  void reload_main_webview(Window& window, std::int64_t uptime_s);
  Task<> slow_reload(std::int64_t wait_s);

  WebviewRecoveryServices services_;
  bool relaunch_started_ = false;
  bool slow_reload_pending_ = false;
};

}  // namespace quorvane
