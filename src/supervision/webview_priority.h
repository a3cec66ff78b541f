#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/event_loop.h"
#include "base/task.h"
#include "evolution/input/input_reports.h"
#include "platform/priority.h"
#include "platform/process.h"
#include "webview/webview.h"

namespace quorvane {

struct WebviewPriorityServices {
  EventLoop& loop;
  Webview& webview;
  InputReports reports;
  // The platform's step for one process.
  std::function<ProcessPriority(ProcessId)> raise;
};

// Raises the browser's processes to the high priority and turns their power throttling off, at the start of each
// watch of "main" and "live-vendor", every 5 s while that window is open and whenever its processes may have changed.
// The outcome line "performance" is written when it changes, else at most every 600 s; it says what the system truly
// applied.
class WebviewPriority {
 public:
  static constexpr std::size_t processes_examined = 64;

  explicit WebviewPriority(WebviewPriorityServices services) : services_(std::move(services)) {}

  void watch(const std::shared_ptr<Window>& window);
  // One pass over the processes; false when the browser could not list them.
  Task<bool> apply();

 private:
  Task<> refresh(std::shared_ptr<Window> window);
  // One more pass now, unless one is under way.
  void reapply();

  struct Logged {
    std::uint32_t processes = 0;
    std::uint32_t applied = 0;
    Instant at;
  };

  WebviewPriorityServices services_;
  std::optional<Logged> last_;
  bool applying_ = false;
};

}  // namespace quorvane
