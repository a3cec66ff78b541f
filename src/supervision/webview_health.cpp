#include "supervision/webview_health.h"

#include <algorithm>
#include <set>

#include "base/async.h"
#include "live/vendor_records.h"
#include "scripts/webview/heartbeat.h"

namespace quorvane {
namespace {

constexpr Duration suppression_window = 15s;
constexpr Duration quiet_media_window = 600s;
constexpr Duration first_probe_after = 5s;
constexpr Duration good_interval = 5s;
constexpr Duration longest_interval = 60s;
constexpr Duration probe_deadline = 1500ms;
constexpr Duration stall_before_recovery = 120s;
constexpr std::uint32_t misses_before_recovery = 3;
constexpr Duration navigation_quiet = 60s;
constexpr std::size_t reply_cap_bytes = 8192;
constexpr std::uint64_t counter_max = 1'000'000'000;
constexpr std::uint32_t videos_max = 240;
constexpr std::uint32_t picture_max = 16'384;
constexpr std::uint32_t sidebar_max = 100'000;
constexpr std::size_t samples_max = 6;
constexpr std::uint64_t elapsed_max_ms = 60'000;
constexpr std::size_t version_max_bytes = 80;

bool sample_holds(const VideoSample& s) {
  if (s.id < 1 || s.id > counter_max || s.width > picture_max || s.height > picture_max || s.ready_state > 4 ||
      s.error > 4) {
    return false;
  }
  for (const auto& counter : {s.frames, s.dropped, s.frame_delta, s.dropped_delta}) {
    if (counter && *counter > counter_max) return false;
  }
  if (s.elapsed_ms && (*s.elapsed_ms < 1 || *s.elapsed_ms > elapsed_max_ms)) return false;
  if (s.counters != s.frames.has_value()) return false;
  if (s.frame_delta && (!s.frames || !s.elapsed_ms)) return false;
  if (s.dropped_delta && (!s.dropped || !s.elapsed_ms)) return false;
  if ((s.frame_delta || s.dropped_delta || s.elapsed_ms) && s.counter_reset) return false;
  return !(s.frames && s.dropped && *s.frames < *s.dropped);
}

bool probe_holds(const HealthProbe& p) {
  if (p.videos > videos_max) return false;
  for (const std::uint32_t count : {p.playing, p.paused, p.error1, p.error2, p.error3, p.error4, p.frame_counters}) {
    if (count > p.videos) return false;
  }
  if (p.frames > counter_max || p.dropped > p.frames || p.width > picture_max || p.height > picture_max ||
      p.sidebar_height > sidebar_max || p.samples.size() > samples_max || p.samples.size() > p.videos) {
    return false;
  }
  std::set<std::uint64_t> ids;
  for (const VideoSample& sample : p.samples) {
    if (!sample_holds(sample) || !ids.insert(sample.id).second) return false;
  }
  return true;
}

std::string flag(bool value) { return value ? "true" : "false"; }

LogFields probe_fields(const HealthProbe& p, std::int64_t elapsed_ms) {
  Json samples = Json::array();
  std::string samples_text = "[";
  for (const VideoSample& sample : p.samples) {
    if (samples_text.size() > 1) samples_text += ",";
    samples_text += record_text(sample);
  }
  samples_text += "]";
  return {{"hidden", flag(p.hidden)},
          {"videos", std::to_string(p.videos)},
          {"playing", std::to_string(p.playing)},
          {"paused", std::to_string(p.paused)},
          {"mediaError1", std::to_string(p.error1)},
          {"mediaError2", std::to_string(p.error2)},
          {"mediaError3", std::to_string(p.error3)},
          {"mediaError4", std::to_string(p.error4)},
          {"frameCounters", std::to_string(p.frame_counters)},
          {"frames", std::to_string(p.frames)},
          {"dropped", std::to_string(p.dropped)},
          {"width", std::to_string(p.width)},
          {"height", std::to_string(p.height)},
          {"sidebarHeight", std::to_string(p.sidebar_height)},
          {"samples", samples_text},
          {"samplesTruncated", flag(p.samples_truncated)},
          {"elapsedMs", std::to_string(elapsed_ms)}};
}

bool is_version_text(std::string_view text) {
  return !text.empty() && text.size() <= version_max_bytes &&
         std::ranges::all_of(text, [](char c) { return (c >= '0' && c <= '9') || c == ' ' || c == '.'; });
}

// The evaluation in flight of one probe task: a timed-out one keeps its place until the page answers at last.
struct PendingSlot {
  std::uint64_t in_flight = 0;
  std::uint64_t counter = 0;
};

// The first records of a watch, in order: the viewport as the window measures it now (a window just opened has not
// been measured yet), the browser's version and the installed observers. A newer watch of the scope silences them.
Task<> record_watch_start(WatchServices services, std::shared_ptr<Window> window, std::string scope,
                          std::uint64_t generation) {
  Health& health = services.health;
  if (const Result<Geometry> shape = co_await window->geometry()) {
    health.log_watch_event(
        scope, generation, "viewport", "created",
        {{"width", std::to_string(shape->inner_size.width)}, {"height", std::to_string(shape->inner_size.height)}});
  }
  if (const std::string version = services.webview.browser_version(); is_version_text(version)) {
    health.log_watch_event(scope, generation, "runtime", "installed", {{"browserVersion", version}});
  }
  health.log_watch_event(scope, generation, "observer", "installed");
}

}  // namespace

std::uint64_t Health::generation_of(std::string_view scope) const {
  return scope == "main" ? main_generation_ : vendor_generation_;
}

std::uint64_t Health::next_generation(std::string_view scope) {
  return scope == "main" ? ++main_generation_ : ++vendor_generation_;
}

void Health::log_video_health(std::string_view scope, std::string_view phase, std::string_view result,
                              LogFields fields) {
  const Instant now = loop_.now();
  const Duration window = result == "responsive_no_media" ? quiet_media_window : suppression_window;
  std::uint32_t withheld = 0;
  const auto found = suppression_.find(std::pair(std::string(scope), std::string(phase)));
  if (found != suppression_.end()) {
    Suppression& entry = found->second;
    if (entry.result == result && (entry.written_at > now || now - entry.written_at < window)) {
      if (entry.suppressed < UINT32_MAX) ++entry.suppressed;
      return;
    }
    withheld = entry.suppressed;
    entry = {std::string(result), now, 0};
  } else {
    suppression_.emplace(std::pair(std::string(scope), std::string(phase)), Suppression{std::string(result), now, 0});
  }
  LogFields line = {{"scope", std::string(scope)},
                    {"phase", std::string(phase)},
                    {"result", std::string(result)},
                    {"suppressed", std::to_string(withheld)}};
  for (LogField& field : fields) line.push_back(std::move(field));
  // The heartbeat of every webview comes here: a slow disk must not hold up the loop, and with it every order.
  loop_.offload([log = reports_.log, line = std::move(line)]() mutable {
    if (log) log("video_health", std::move(line));
  });
}

void Health::log_watch_event(std::string_view scope, std::uint64_t generation, std::string_view phase,
                             std::string_view result, LogFields fields) {
  if (generation_of(scope) != generation) return;
  fields.push_back({"generation", std::to_string(generation)});
  log_video_health(scope, phase, result, std::move(fields));
}

std::optional<std::string_view> scope_of_label(std::string_view label) {
  if (label == window_label::main) return "main";
  if (label == window_label::vendor) return "vendor";
  return std::nullopt;
}

std::optional<HealthProbe> read_health_probe(std::string_view reply) {
  const auto json = parse_json_strict(reply, 4);
  if (!json || !json->is_object()) return std::nullopt;
  Result<HealthProbe> probe = read_json<HealthProbe>(*json);
  if (!probe || !probe_holds(*probe)) return std::nullopt;
  return std::move(*probe);
}

std::string_view classify_health_probe(const HealthProbe& p) {
  if (p.error4 > 0) return "responsive_media_error4";
  if (p.error3 > 0) return "responsive_media_error3";
  if (p.error2 > 0) return "responsive_media_error2";
  if (p.error1 > 0) return "responsive_media_error1";
  if (p.videos == 0) return "responsive_no_media";
  if (p.playing == 0 && p.paused > 0) return "responsive_paused";
  const bool stalled = std::ranges::any_of(p.samples, [](const VideoSample& s) {
    return s.visible && !s.paused && !s.ended && s.ready_state >= 2 && s.frame_delta == 0;
  });
  return stalled ? "responsive_no_frame_progress" : "responsive";
}

Duration next_probe_interval(Duration interval, bool good) {
  return good ? good_interval : std::min(interval * 2, longest_interval);
}

void watch_webview(WatchServices services, const std::shared_ptr<Window>& window) {
  const std::optional<std::string_view> scope = scope_of_label(window->label());
  if (!scope) return;
  if (services.raise_priority) services.raise_priority(window);
  Health& health = services.health;
  const std::uint64_t generation = health.next_generation(*scope);
  const std::string scope_text(*scope);
  const std::weak_ptr<Window> weak = window;
  window->on_process_failed.add([services, scope_text, generation, weak](ProcessFailure failure) {
    const std::shared_ptr<Window> failed = weak.lock();
    if (!failed || services.health.generation_of(scope_text) != generation) return;
    services.health.log_watch_event(scope_text, generation, "process", name_of(failure));
    if (services.on_process_failed) services.on_process_failed(scope_text, failure, *failed);
  });
  if (scope_text == "vendor" && services.on_navigation_failed) {
    window->on_navigation_completed.add([services, weak](const NavigationOutcome& outcome) {
      const std::shared_ptr<Window> shown = weak.lock();
      if (shown && outcome.error) services.on_navigation_failed(outcome, *shown);
    });
  }
  health.loop().spawn(record_watch_start(services, window, scope_text, generation));
  health.loop().spawn(webview_health_probe_task(services, window->label(), scope_text, generation));
}

Task<> webview_health_probe_task(WatchServices services, std::string label, std::string scope,
                                 std::uint64_t generation) {
  EventLoop& loop = services.health.loop();
  Health& health = services.health;
  Duration interval = first_probe_after;
  std::optional<Instant> first_miss;
  std::uint32_t misses = 0;
  const auto slot = std::make_shared<PendingSlot>();
  const auto current = [&] { return health.generation_of(scope) == generation && services.webview.find_window(label); };
  co_await sleep_for(loop, first_probe_after);
  for (;;) {
    if (health.generation_of(scope) != generation) co_return;
    const std::shared_ptr<Window> window = services.webview.find_window(label);
    if (!window) co_return;
    const Instant start = loop.now();
    std::string outcome;
    std::optional<std::string> reply;
    const std::uint64_t token = ++slot->counter == 0 ? ++slot->counter : slot->counter;
    if (slot->in_flight != 0) {
      outcome = "previous_callback_pending";
    } else {
      slot->in_flight = token;
      const Promise<Result<std::string, std::string>> answered(loop);
      window->evaluate(std::string(scripts::webview::heartbeat), [slot, token, answered](EvalResult result) {
        if (slot->in_flight == token) slot->in_flight = 0;
        if (!result) {
          answered.resolve(fail(result.error() == EvalError::channel ? "callback_channel_closed" : "callback_failed"));
        } else if (result->size() > reply_cap_bytes) {
          answered.resolve(fail("reply_oversize"));
        } else {
          answered.resolve(std::move(*result));
        }
      });
      std::optional<Result<std::string, std::string>> got = co_await answered.wait_for(probe_deadline);
      if (!got) {
        outcome = "callback_timeout";
      } else if (!*got) {
        outcome = got->error();
      } else {
        reply = std::move(**got);
      }
    }
    if (!current()) co_return;
    const std::int64_t elapsed_ms = std::max<std::int64_t>(0, whole_ms(loop.now() - start));

    if (scope == "vendor") {
      if (outcome == "callback_timeout" || outcome == "callback_channel_closed" ||
          outcome == "previous_callback_pending") {
        if (!first_miss) first_miss = start;
        if (misses < UINT32_MAX) ++misses;
        const Duration stall = std::max(Duration::zero(), loop.now() - *first_miss);
        const std::optional<Instant> navigated = last_vendor_navigation();
        if (stall >= stall_before_recovery && misses >= misses_before_recovery &&
            (!navigated || loop.now() - *navigated >= navigation_quiet) && services.start_vendor_recovery) {
          services.start_vendor_recovery("no_answer", stall, misses);
        }
      } else if (reply || outcome == "callback_failed" || outcome == "reply_oversize") {
        first_miss.reset();
        misses = 0;
      }
    }

    bool good = false;
    if (reply) {
      if (const std::optional<HealthProbe> probe = read_health_probe(*reply)) {
        health.log_watch_event(scope, generation, "probe", classify_health_probe(*probe),
                               probe_fields(*probe, elapsed_ms));
        good = true;
      } else {
        health.log_watch_event(scope, generation, "probe", "reply_invalid",
                               {{"elapsedMs", std::to_string(elapsed_ms)}});
      }
    } else {
      health.log_watch_event(scope, generation, "probe", outcome, {{"elapsedMs", std::to_string(elapsed_ms)}});
    }
    interval = next_probe_interval(interval, good);
    co_await sleep_for(loop, interval);
  }
}

}  // namespace quorvane
