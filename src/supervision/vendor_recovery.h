#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/event_loop.h"
#include "base/url.h"
#include "evolution/input/demo_input.h"
#include "evolution/input/input_reports.h"
#include "live/live_manager.h"
#include "platform/files.h"
#include "webview/webview.h"

namespace quorvane {

inline constexpr std::string_view vendor_recoveries_file = "vendor-recoveries.json";

struct VendorRecoveryServices {
  EventLoop& loop;
  Files& files;
  // Empty before the reporting context exists: the recovery then ends as "no_state".
  Path data_dir;
  InputReports reports;
  Webview& webview;
  LiveManager& live;
  DemoInput& input;
  std::function<void()> stop_video_streams;
  // Opens the vendor window anew at `target`; fails while one is open.
  std::function<Task<Result<>>(const Url& target)> reopen;
};

// An https address with a host and without credentials, or nothing.
std::optional<Url> accept_https_url(const std::optional<Url>& address);

// Destroys an unanswering vendor window and opens it again at the page it showed, at most 3 times in 30 minutes and
// one at a time; a refused one holds every trigger back for 1 to 10 minutes.
class VendorRecovery {
 public:
  explicit VendorRecovery(VendorRecoveryServices services) : services_(std::move(services)) {}

  void start_vendor_recovery(std::string_view cause, Duration stall, std::uint32_t silent_probes);
  bool running() const { return running_; }

  // Hangs the vendor page 45 s after setup, so that the heartbeat and the recovery can be seen at work.
  Task<> vendor_hang_test_task();

 private:
  Task<> vendor_recovery_task(std::string cause, Duration stall, std::uint32_t silent_probes);
  Task<std::string> recover_vendor_window(const std::string& cause, Duration stall, std::uint32_t silent_probes,
                                          std::optional<Duration> navigation_age);

  VendorRecoveryServices services_;
  bool running_ = false;
  std::optional<Instant> not_before_;
};

}  // namespace quorvane
