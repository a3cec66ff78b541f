#include "supervision/vendor_resume.h"

#include "base/async.h"
#include "base/record.h"
#include "evolution/settings/page_memory.h"
#include "evolution/upkeep/upkeep_alerts.h"
#include "live/failure_text.h"
#include "live/vendor_hosts.h"
#include "live/vendor_records.h"

namespace quorvane {
namespace {

constexpr std::size_t saved_max_bytes = 4096;
constexpr std::int64_t ahead_max_s = 300;
constexpr std::int64_t age_max_s = 43'200;
constexpr Duration resume_window = 150s;
constexpr Duration expected_grace = 20s;
constexpr Duration round_interval = 3s;

std::optional<std::string> normalized(const std::optional<Url>& address) {
  return address ? normalize_evolution_url(*address) : std::nullopt;
}

}  // namespace

std::optional<Url> VendorResume::decide(const Url& given) {
  if (std::exchange(decided_, true)) return std::nullopt;
  if (services_.data_dir.empty()) {
    services_.reports.record_failure("vendor_resume", "open", "no_state");
    return std::nullopt;
  }
  const IoResult<std::string> text = services_.files.read(services_.data_dir / vendor_resume_file, saved_max_bytes + 1);
  if (!text || text->size() > saved_max_bytes) return std::nullopt;
  const Result<SavedVendorPage> saved = parse_record<SavedVendorPage>(*text, 2);
  if (!saved) return std::nullopt;
  const std::int64_t now = services_.loop.unix_seconds();
  const std::int64_t at = static_cast<std::int64_t>(saved->at);
  const std::optional<Url> game = Url::parse(saved->game);
  const bool resume = saved->site == given.origin() && at - now <= ahead_max_s && now - at <= age_max_s && game &&
                      normalize_evolution_url(*game) == saved->game;
  if (!resume) {
    services_.reports.write_log("vendor_resume", {{"step", "skip"}, {"host", host_of_url(given)}});
    return std::nullopt;
  }
  const Instant start = services_.loop.now();
  services_.reports.write_log("vendor_resume", {{"step", "open"},
                                                {"host", host_of_url(*game)},
                                                {"ageMin", std::to_string(std::max<std::int64_t>(0, now - at) / 60)}});
  set_expected_vendor_url(ExpectedVendorUrl{saved->game, start + resume_window + expected_grace});
  services_.loop.spawn(watch(saved->game, host_of_url(*game), given, start));
  return game;
}

Task<> VendorResume::watch(std::string game, std::string game_host, Url fallback, Instant start) {
  std::optional<Upkeep> last_reading;
  for (;;) {
    co_await sleep_for(services_.loop, round_interval);
    std::shared_ptr<Window> window = services_.webview.find_window(window_label::vendor);
    // The expiry is looked for before the feed: an expired page may still publish its rooms, and it is no page to
    // keep.
    std::optional<Upkeep> reading;
    if (window && is_evolution_page(services_.live.hosts(), window.get())) {
      reading = co_await read_upkeep_status(services_.loop, *window, services_.reports);
      if (reading) last_reading = reading;
      window = services_.webview.find_window(window_label::vendor);
    }
    const std::optional<Url> address = window ? window->url() : std::nullopt;
    const bool on_game = normalized(address) == game;
    if (reading && reading->expired && on_game) {
      co_await fall_back("expired", game, fallback, start, reading);
      co_return;
    }
    std::string step;
    if (services_.live.evolution_feed_since(start)) {
      step = "kept";
    } else {
      if (services_.loop.now() - start < resume_window) continue;
      if (on_game) {
        co_await fall_back("no_rooms", game, fallback, start, reading);
        co_return;
      }
      step = "moved";
    }
    set_expected_vendor_url(std::nullopt);
    services_.reports.write_log("vendor_resume",
                                {{"step", step},
                                 {"host", game_host},
                                 {"expired", last_reading ? (last_reading->expired ? "true" : "false") : "-"},
                                 {"at", address ? host_of_url(*address) : "-"}});
    co_return;
  }
}

Task<> VendorResume::fall_back(std::string_view cause, const std::string& game, const Url& fallback, Instant start,
                               const std::optional<Upkeep>& reading) {
  (void)services_.files.remove(services_.data_dir / vendor_resume_file);
  const Duration since = services_.loop.now() - start;
  services_.reports.write_log("vendor_resume", {{"step", "fallback"},
                                                {"cause", std::string(cause)},
                                                {"host", host_of_url(fallback)},
                                                {"afterS", std::to_string(whole_seconds(since))}});
  if (cause == "expired") {
    set_expected_vendor_url(ExpectedVendorUrl{game, services_.loop.now() + expected_grace});
    record_upkeep_status(services_.reports, UpkeepAlert::session_expired, reading, since, true, true);
  } else {
    set_expected_vendor_url(std::nullopt);
  }
  const std::shared_ptr<Window> window = services_.webview.find_window(window_label::vendor);
  const Result<> moved = window ? window->navigate(fallback) : Result<>(fail("no_window"));
  if (!moved) {
    services_.reports.record_failure("vendor_resume", "fallback", "navigate_failed",
                                     {{"cause", cause}, {"error", sanitize_failure_text(moved.error(), 120)}});
  }
  co_return;
}

}  // namespace quorvane
