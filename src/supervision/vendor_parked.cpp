#include "supervision/vendor_parked.h"

#include "base/async.h"
#include "live/vendor_hosts.h"
#include "live/vendor_records.h"
#include "supervision/vendor_watch.h"

namespace quorvane {
namespace {

constexpr Duration check_interval = 60s;
constexpr Duration parked_after = 600s;
constexpr Duration report_every = 1800s;

std::int64_t whole_minutes(Duration elapsed) { return std::max<std::int64_t>(0, whole_seconds(elapsed)) / 60; }

}  // namespace

void VendorParkedWatcher::check() {
  const Instant now = services_.loop.now();
  const std::shared_ptr<Window> window = services_.webview.find_window(window_label::vendor);
  const LiveState& state = services_.live.state();
  const std::optional<Instant> opened_at = state.vendor_open ? state.opened_at : std::nullopt;
  const std::optional<Url> address = window ? window->url() : std::nullopt;
  const std::string host = address ? host_of_url(*address) : "";
  if (!window) {
    outside_since_.reset();
  } else if (!is_evolution_page(services_.live.hosts(), window.get())) {
    if (!outside_since_) outside_since_ = now;
    Instant reference = opened_at.value_or(*outside_since_);
    if (state.last_table_feed && *state.last_table_feed > reference) reference = *state.last_table_feed;
    const Duration elapsed = now - reference;
    if (elapsed >= parked_after) {
      if (!parked_since_) parked_since_ = reference;
      if (last_report_ && now - *last_report_ < report_every) return;
      last_report_ = now;
      emit_parked(host, whole_minutes(elapsed));
      return;
    }
  }
  const std::optional<Instant> parked = std::exchange(parked_since_, std::nullopt);
  if (!parked) return;
  services_.reports.write_log("vendor_parked", {{"state", "back"},
                                                {"open", window ? "true" : "false"},
                                                {"host", host},
                                                {"minutes", std::to_string(whole_minutes(now - *parked))}});
}

void VendorParkedWatcher::emit_parked(const std::string& host, std::int64_t minutes) {
  const VendorSiteRecord site = vendor_site_record();
  std::string lobby = "off";
  if (site.site_address) {
    const bool open = services_.webview.find_window(window_label::lobby) != nullptr;
    const std::string since = site.last_lobby_start
                                  ? std::to_string(whole_minutes(services_.loop.now() - *site.last_lobby_start)) + "분"
                                  : "-";
    lobby = std::string(open ? "open" : "none") + " " + std::to_string(site.lobby_starts) + "회 " + since;
  }
  services_.reports.write_log(
      "vendor_parked", {{"state", "parked"}, {"host", host}, {"minutes", std::to_string(minutes)}, {"lobby", lobby}});
  queue_vendor_report(services_.reports, "vendor_parked",
                      "업체 창이 10분째 게임 밖(사이트 첫 화면 등) · 사람이 다시 들어가야 함",
                      {{"host", host}, {"minutes", minutes}, {"lobby", lobby}});
}

Task<> VendorParkedWatcher::run() {
  for (;;) {
    co_await sleep_for(services_.loop, check_interval);
    check();
  }
}

}  // namespace quorvane
