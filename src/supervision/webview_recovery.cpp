#include "supervision/webview_recovery.h"

#include "base/async.h"
#include "base/exiting.h"
#include "base/record.h"
#include "platform/command_script.h"
#include "reports/failure.h"
#include "reports/restart_window.h"

namespace quorvane {
namespace {

constexpr std::size_t restart_limit = 3;
constexpr std::int64_t slow_wait_max_s = 600;
constexpr std::int64_t default_relaunch_delay_s = 3;

}  // namespace

std::optional<std::int64_t> decide_webview_recovery(const WebviewRecoveryServices& services, std::string_view action,
                                                    std::int64_t uptime_s) {
  const Path file = services.data_dir / webview_restarts_file;
  const std::int64_t now = std::max<std::int64_t>(0, services.loop.unix_seconds());
  RestartDecision decision = restart_window_allows(read_restart_times(services.files, file), now, restart_limit);
  if (decision.allowed) {
    write_restart_times(services.files, file, decision.times);
    const std::string recent = std::to_string(decision.times.size());
    services.reports.write_log(
        "webview_recovery",
        {{"result", std::string(action)}, {"recent", recent}, {"uptimeS", std::to_string(uptime_s)}});
    services.reports.queue_report(
        {{"kind", "webview_crashed"},
         {"message", std::string("앱 화면이 꺼짐(메모리 부족 등) · ") +
                         (action == "reload" ? "화면을 다시 읽음" : "앱을 스스로 다시 켬")},
         {"count", 1},
         {"context", {{"action", action}, {"recent", decision.times.size()}, {"uptimeS", uptime_s}}}});
    return std::nullopt;
  }
  const std::int64_t newest = decision.times.empty() ? now - slow_wait_max_s : decision.times.back();
  const std::int64_t wait =
      decision.times.empty() ? 0 : std::clamp<std::int64_t>(newest + slow_wait_max_s - now, 0, slow_wait_max_s);
  decision.times.push_back(now + wait);
  write_restart_times(services.files, file, decision.times);
  const std::string slow = "slow_" + std::string(action);
  services.reports.write_log("webview_recovery", {{"result", slow},
                                                  {"recent", std::to_string(decision.times.size())},
                                                  {"waitS", std::to_string(wait)},
                                                  {"uptimeS", std::to_string(uptime_s)}});
  if (services.report_repeated_crash) {
    services.report_repeated_crash(webview_repeated_file, restart_limit,
                                   {{"source", "webview"},
                                    {"action", slow},
                                    {"recent", decision.times.size()},
                                    {"waitS", wait},
                                    {"uptimeS", uptime_s}});
  }
  return wait;
}

std::string build_relaunch_script(std::string_view executable, std::int64_t delay_s) {
  std::string path(executable);
  while (path.starts_with("\\\\?\\")) path.erase(0, 4);
  const std::string wait =
      delay_s <= 3 ? "timeout /t 3 /nobreak >nul" : "ping -n " + std::to_string(delay_s + 1) + " 127.0.0.1 >nul";
  // The code page comes first, so that a path in Korean reaches `start` as it was written; a doubled "%" does not
  // expand, and "&" is harmless inside the quotes.
  return "@echo off\r\nchcp 65001 >nul\r\n" + wait + "\r\nstart \"\" \"" + quoted_script_path(path) + "\"\r\n";
}

Result<Path, std::pair<std::string, IoError>> write_relaunch_script(Files& files, const Path& data_dir,
                                                                    const Path& executable, std::int64_t delay_s) {
  const Path script = data_dir / relaunch_script_file;
  if (const IoResult<> written = files.write(script, build_relaunch_script(executable.string(), delay_s)); !written) {
    return tl::unexpected(std::pair(std::string("write_script"), written.error()));
  }
  return script;
}

void WebviewRecovery::on_process_failed(std::string_view scope, ProcessFailure failure, Window& window,
                                        std::int64_t uptime_s,
                                        const std::function<void(std::string_view cause)>& start_vendor_recovery) {
  services_.reports.record_failure("webview", scope, name_of(failure), {{"uptimeS", uptime_s}});
  if (scope == "vendor") {
    if ((failure == ProcessFailure::renderer_exited || failure == ProcessFailure::renderer_unresponsive) &&
        start_vendor_recovery) {
      start_vendor_recovery(name_of(failure));
    }
    return;
  }
  if (failure == ProcessFailure::browser_exited) {
    if (is_exiting() || std::exchange(relaunch_started_, true)) return;
    relaunch_application(uptime_s);
  } else if (failure == ProcessFailure::renderer_exited) {
    if (is_exiting() || relaunch_started_ || slow_reload_pending_) return;
    reload_main_webview(window, uptime_s);
  }
}

void WebviewRecovery::relaunch_application(std::int64_t uptime_s) {
  const std::int64_t delay =
      decide_webview_recovery(services_, "relaunch", uptime_s).value_or(default_relaunch_delay_s);
  const auto started = services_.start_relaunch(std::chrono::seconds(delay));
  if (!started) {
    const IoErrorDetail detail = io_error_detail(started.error().second);
    services_.reports.record_failure("relaunch", started.error().first, detail.kind,
                                     {{"os", detail.os_code ? Json(*detail.os_code) : Json()}, {"uptimeS", uptime_s}});
    relaunch_started_ = false;
    return;
  }
  if (services_.release_single_instance) services_.release_single_instance();
  if (services_.request_exit) services_.request_exit(0);
}

void WebviewRecovery::reload_main_webview(Window& window, std::int64_t uptime_s) {
  const std::optional<std::int64_t> wait = decide_webview_recovery(services_, "reload", uptime_s);
  if (!wait) {
    if (!window.reload()) services_.reports.record_failure("webview", "main", "reload_failed");
    return;
  }
  if (std::exchange(slow_reload_pending_, true)) return;
  services_.loop.spawn(slow_reload(*wait));
}

Task<> WebviewRecovery::slow_reload(std::int64_t wait_s) {
  co_await sleep_for(services_.loop, std::chrono::seconds(wait_s));
  slow_reload_pending_ = false;
  if (is_exiting() || relaunch_started_) co_return;
  const std::shared_ptr<Window> main = services_.main_window ? services_.main_window() : nullptr;
  const bool reloaded = main && main->reload().has_value();
  services_.reports.write_log("webview_recovery",
                              {{"result", "slow_reload_done"}, {"reloaded", reloaded ? "true" : "false"}});
}

}  // namespace quorvane
