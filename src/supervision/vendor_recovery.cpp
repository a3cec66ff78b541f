#include "supervision/vendor_recovery.h"

#include "base/async.h"
#include "base/exiting.h"
#include "live/vendor_hosts.h"
#include "live/vendor_records.h"
#include "reports/restart_window.h"

namespace quorvane {
namespace {

constexpr std::size_t recovery_limit = 3;
constexpr std::int64_t wait_min_s = 60;
constexpr std::int64_t wait_max_s = 600;
constexpr Duration destroy_limit = 5s;
constexpr Duration destroy_poll = 100ms;
constexpr std::string_view close_reason = "unresponsive";
constexpr std::string_view hang_test_address = "https://example.test/";

std::string cause_text(std::string_view cause) {
  if (cause == "renderer_unresponsive") return "업체 창이 응답 없음(WebView2 알림)";
  if (cause == "renderer_exited") return "업체 창 화면 엔진이 꺼짐";
  if (cause == "no_answer") return "업체 창이 응답 없음(점검 무응답)";
  return "업체 창 고장(" + std::string(cause) + ")";
}

Json navigation_ms(const std::optional<Duration>& age) { return age ? Json(whole_ms(*age)) : Json(); }

}  // namespace

std::optional<Url> accept_https_url(const std::optional<Url>& address) {
  if (!address || address->scheme != "https" || address->host.empty() || address->has_credentials()) {
    return std::nullopt;
  }
  return address;
}

void VendorRecovery::start_vendor_recovery(std::string_view cause, Duration stall, std::uint32_t silent_probes) {
  if (is_exiting()) return;
  if (not_before_ && services_.loop.now() < *not_before_) return;
  if (std::exchange(running_, true)) return;
  services_.loop.spawn(vendor_recovery_task(std::string(cause), stall, silent_probes));
}

Task<> VendorRecovery::vendor_recovery_task(std::string cause, Duration stall, std::uint32_t silent_probes) {
  const Instant started = services_.loop.now();
  const std::optional<Instant> navigated = last_vendor_navigation();
  const std::optional<Duration> navigation_age =
      navigated ? std::optional(std::max(Duration::zero(), started - *navigated)) : std::nullopt;
  const std::string outcome = co_await recover_vendor_window(cause, stall, silent_probes, navigation_age);
  if (!services_.data_dir.empty()) {
    services_.reports.write_log("vendor_recovery", {{"result", outcome}, {"phase", "done"}});
    if (outcome != "slow") {
      services_.reports.queue_report({{"kind", "vendor_page_stuck"},
                                      {"message", "업체 창 다시 열기 결과 · " + outcome},
                                      {"count", 1},
                                      {"context",
                                       {{"cause", cause},
                                        {"result", outcome},
                                        {"ms", whole_ms(services_.loop.now() - started)},
                                        {"silentProbes", silent_probes},
                                        {"sinceNavMs", navigation_ms(navigation_age)},
                                        {"action", "reopen_result"}}}});
    }
  }
  running_ = false;
}

Task<std::string> VendorRecovery::recover_vendor_window(const std::string& cause, Duration stall,
                                                        std::uint32_t silent_probes,
                                                        std::optional<Duration> navigation_age) {
  if (services_.data_dir.empty()) co_return "no_state";
  const std::shared_ptr<Window> window = services_.webview.find_window(window_label::vendor);
  if (!window) co_return "no_window";
  const std::optional<Url> shown = window->url();
  const std::string host = shown ? host_of_url(*shown) : "";

  const Path file = services_.data_dir / vendor_recoveries_file;
  const std::int64_t now = std::max<std::int64_t>(0, services_.loop.unix_seconds());
  RestartDecision decision = restart_window_allows(read_restart_times(services_.files, file), now, recovery_limit);
  if (!decision.allowed) {
    const std::int64_t wait =
        decision.times.empty()
            ? wait_min_s
            : std::clamp<std::int64_t>(decision.times.back() + wait_max_s - now, wait_min_s, wait_max_s);
    not_before_ = services_.loop.now() + std::chrono::seconds(wait);
    services_.reports.write_log("vendor_recovery", {{"result", "slow"},
                                                    {"cause", cause},
                                                    {"recent", std::to_string(decision.times.size())},
                                                    {"waitS", std::to_string(wait)},
                                                    {"host", host}});
    co_return "slow";
  }
  write_restart_times(services_.files, file, decision.times);

  std::optional<Url> target = accept_https_url(shown);
  if (!target) {
    const std::string origin = last_vendor_origin();
    target = accept_https_url(origin.empty() ? std::nullopt : Url::parse(origin));
  }
  if (!target) {
    services_.reports.write_log("vendor_recovery", {{"result", "no_target"}, {"cause", cause}});
    co_return "no_target";
  }
  const std::string recent = std::to_string(decision.times.size());
  services_.reports.write_log("vendor_recovery", {{"phase", "reopen"},
                                                  {"cause", cause},
                                                  {"stallS", std::to_string(whole_seconds(stall))},
                                                  {"host", host},
                                                  {"target", host_of_url(*target)},
                                                  {"recent", recent}});
  services_.reports.queue_report({{"kind", "vendor_page_stuck"},
                                  {"message", cause_text(cause) + " · 프로그램이 같은 화면으로 다시 엶"},
                                  {"count", 1},
                                  {"context",
                                   {{"cause", cause},
                                    {"stallS", whole_seconds(stall)},
                                    {"host", host},
                                    {"recent", decision.times.size()},
                                    {"action", "reopen"},
                                    {"silentProbes", silent_probes},
                                    {"sinceNavMs", navigation_ms(navigation_age)}}}});

  if (const std::optional<Geometry> last = window->last_geometry()) services_.live.remember_geometry(*last);
  services_.live.mark_closed(close_reason);
  if (services_.stop_video_streams) services_.stop_video_streams();
  services_.input.stop_demo_input();
  window->close();
  const Instant deadline = services_.loop.now() + destroy_limit;
  while (services_.webview.find_window(window_label::vendor)) {
    if (services_.loop.now() >= deadline) co_return "destroy_timeout";
    co_await sleep_for(services_.loop, destroy_poll);
  }
  const Result<> reopened = co_await services_.reopen(*target);
  co_return reopened ? "reopened" : "reopen_failed";
}

Task<> VendorRecovery::vendor_hang_test_task() {
  co_await sleep_for(services_.loop, 15s);
  if (!services_.webview.find_window(window_label::vendor)) {
    const Result<> opened = co_await services_.reopen(*Url::parse(hang_test_address));
    if (!opened) {
      services_.reports.write_log("vendor_recovery", {{"test", "open_failed"}});
      co_return;
    }
  }
  co_await sleep_for(services_.loop, 30s);
  const std::shared_ptr<Window> window = services_.webview.find_window(window_label::vendor);
  if (!window) co_return;
  // Whether the page was handed the loop, not whether it ran it: a page that hangs answers nothing.
  const Result<> handed = window->try_evaluate("setTimeout(function(){for(;;){}},50)", {});
  services_.reports.write_log("vendor_recovery", {{"test", "hang_injected"}, {"ok", handed ? "true" : "false"}});
}

}  // namespace quorvane
