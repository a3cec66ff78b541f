#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/event_loop.h"
#include "base/record.h"
#include "evolution/input/input_reports.h"
#include "reports/host_log.h"
#include "webview/webview.h"

namespace quorvane {

// What the watchers of the two watched webviews share: a generation per scope, the suppression table of the
// `video_health` lines and the instant it was made. One per process, used on the loop.
class Health {
 public:
  Health(EventLoop& loop, InputReports reports) : loop_(loop), reports_(std::move(reports)), created_at_(loop.now()) {}

  EventLoop& loop() const { return loop_; }
  const InputReports& reports() const { return reports_; }
  Instant created_at() const { return created_at_; }

  // "main" or "vendor".
  std::uint64_t generation_of(std::string_view scope) const;
  std::uint64_t next_generation(std::string_view scope);

  // Writes one record unless the same result of the same scope and phase was written less than 15 s ago (600 s for
  // "responsive_no_media"); the next record written carries the count of those withheld.
  void log_video_health(std::string_view scope, std::string_view phase, std::string_view result, LogFields fields);
  // The same for a watch that is still current, with its generation appended.
  void log_watch_event(std::string_view scope, std::uint64_t generation, std::string_view phase,
                       std::string_view result, LogFields fields = {});

 private:
  struct Suppression {
    std::string result;
    Instant written_at;
    std::uint32_t suppressed = 0;
  };

  EventLoop& loop_;
  InputReports reports_;
  Instant created_at_;
  std::uint64_t main_generation_ = 0;
  std::uint64_t vendor_generation_ = 0;
  std::map<std::pair<std::string, std::string>, Suppression, std::less<>> suppression_;
};

// The scope of a watched window's label; nothing for a window that is not watched.
std::optional<std::string_view> scope_of_label(std::string_view label);

// One video as the heartbeat script sees it.
struct VideoSample {
  std::uint64_t id = 0;
  bool counters = false;
  std::optional<std::uint64_t> frames;
  std::optional<std::uint64_t> dropped;
  std::optional<std::uint64_t> frame_delta;
  std::optional<std::uint64_t> dropped_delta;
  std::optional<std::uint64_t> elapsed_ms;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool paused = false;
  bool ended = false;
  std::uint32_t ready_state = 0;
  std::uint32_t error = 0;
  bool visible = false;
  bool hidden = false;
  bool counter_reset = false;

  static constexpr auto unknown_keys = UnknownKeys::refuse;
  static constexpr auto fields() {
    constexpr Presence r = Presence::required;
    return std::tuple{field("id", &VideoSample::id, r),
                      field("counters", &VideoSample::counters, r),
                      field("frames", &VideoSample::frames),
                      field("dropped", &VideoSample::dropped),
                      field("frameDelta", &VideoSample::frame_delta),
                      field("droppedDelta", &VideoSample::dropped_delta),
                      field("elapsedMs", &VideoSample::elapsed_ms),
                      field("width", &VideoSample::width, r),
                      field("height", &VideoSample::height, r),
                      field("paused", &VideoSample::paused, r),
                      field("ended", &VideoSample::ended, r),
                      field("readyState", &VideoSample::ready_state, r),
                      field("error", &VideoSample::error, r),
                      field("visible", &VideoSample::visible, r),
                      field("hidden", &VideoSample::hidden, r),
                      field("counterReset", &VideoSample::counter_reset, r)};
  }
};

// The heartbeat script's reply.
struct HealthProbe {
  bool hidden = false;
  std::uint32_t videos = 0;
  std::uint32_t playing = 0;
  std::uint32_t paused = 0;
  std::uint32_t error1 = 0;
  std::uint32_t error2 = 0;
  std::uint32_t error3 = 0;
  std::uint32_t error4 = 0;
  std::uint32_t frame_counters = 0;
  std::uint64_t frames = 0;
  std::uint64_t dropped = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t sidebar_height = 0;
  std::vector<VideoSample> samples;
  bool samples_truncated = false;

  static constexpr auto unknown_keys = UnknownKeys::refuse;
  static constexpr auto fields() {
    constexpr Presence r = Presence::required;
    constexpr Presence d = Presence::defaulted;
    return std::tuple{field("hidden", &HealthProbe::hidden, r),
                      field("videos", &HealthProbe::videos, r),
                      field("playing", &HealthProbe::playing, r),
                      field("paused", &HealthProbe::paused, r),
                      field("error1", &HealthProbe::error1, r),
                      field("error2", &HealthProbe::error2, r),
                      field("error3", &HealthProbe::error3, r),
                      field("error4", &HealthProbe::error4, r),
                      field("frameCounters", &HealthProbe::frame_counters, r),
                      field("frames", &HealthProbe::frames, r),
                      field("dropped", &HealthProbe::dropped, r),
                      field("width", &HealthProbe::width, r),
                      field("height", &HealthProbe::height, r),
                      field("sidebarHeight", &HealthProbe::sidebar_height, r),
                      field("samples", &HealthProbe::samples, d),
                      field("samplesTruncated", &HealthProbe::samples_truncated, d)};
  }
};

// A reply that reads and keeps within every bound, or nothing.
std::optional<HealthProbe> read_health_probe(std::string_view reply);
// "responsive", "responsive_no_media", "responsive_paused", "responsive_no_frame_progress" or
// "responsive_media_error1" to "responsive_media_error4".
std::string_view classify_health_probe(const HealthProbe& probe);

// The interval after an outcome: back to 5 s after a good reply, else doubled up to 60 s.
Duration next_probe_interval(Duration interval, bool good);

// Starts the heartbeat of a new vendor recovery: (cause, stall, silent probes).
using VendorRecoveryStarter = std::function<void(std::string_view cause, Duration stall, std::uint32_t silent)>;

// How a watch finds its window and hands on what it sees.
struct WatchServices {
  Webview& webview;
  Health& health;
  VendorRecoveryStarter start_vendor_recovery;
  // Called for every process failure of a current watch, after its records: (scope, kind, window).
  std::function<void(std::string_view scope, ProcessFailure failure, Window& window)> on_process_failed;
  // A failed load of the vendor page, for its failure event.
  std::function<void(const NavigationOutcome& outcome, const Window& window)> on_navigation_failed;
  // Raises the browser's processes for the watched window, and keeps them raised while it is open.
  std::function<void(const std::shared_ptr<Window>& window)> raise_priority;
};

// Watches a newly built "main" or "live-vendor" window: a new generation of its scope, the viewport and runtime
// records, its process failures and navigation errors, and the heartbeat probe. Other windows are not watched.
void watch_webview(WatchServices services, const std::shared_ptr<Window>& window);

// Asks the page every 5 s (backing off to 60 s) to answer a read-only script, and for the vendor window starts a
// recovery once it has not answered for 2 minutes. Ends when a newer watch of its scope begins or its window has gone.
Task<> webview_health_probe_task(WatchServices services, std::string label, std::string scope,
                                 std::uint64_t generation);

}  // namespace quorvane
