#pragma once

#include <optional>

#include "base/event_loop.h"
#include "base/task.h"
#include "evolution/input/input_reports.h"
#include "live/live_manager.h"
#include "webview/webview.h"

namespace quorvane {

struct VendorParkedServices {
  EventLoop& loop;
  Webview& webview;
  LiveManager& live;
  InputReports reports;
};

// Notices a vendor window that has stayed outside the game for 10 minutes: logs and reports it, again every 30 minutes
// while it lasts, and logs its return. One per process.
class VendorParkedWatcher {
 public:
  explicit VendorParkedWatcher(VendorParkedServices services) : services_(std::move(services)) {}

  // One check, as the task makes it every 60 s.
  void check();
  // Checks every 60 s, the first 60 s after the start, for as long as the loop runs.
  Task<> run();

 private:
  void emit_parked(const std::string& host, std::int64_t minutes);

  VendorParkedServices services_;
  std::optional<Instant> outside_since_;
  std::optional<Instant> parked_since_;
  std::optional<Instant> last_report_;
};

}  // namespace quorvane
