#pragma once

#include <optional>

#include "base/event_loop.h"
#include "base/url.h"
#include "evolution/input/input_reports.h"
#include "evolution/upkeep/upkeep_status.h"
#include "live/live_manager.h"
#include "platform/files.h"
#include "webview/webview.h"

namespace quorvane {

struct VendorResumeServices {
  EventLoop& loop;
  Files& files;
  // Empty before the reporting context exists.
  Path data_dir;
  InputReports reports;
  Webview& webview;
  LiveManager& live;
};

// Whether the first opening of the run goes back to the remembered Evolution room: the address to open instead of
// `given`, or nothing. Decides only once per process run.
class VendorResume {
 public:
  explicit VendorResume(VendorResumeServices services) : services_(std::move(services)) {}

  // When it resumes it also starts the task that watches whether the room comes alive.
  std::optional<Url> decide(const Url& given);

 private:
  Task<> watch(std::string game, std::string game_host, Url fallback, Instant start);
  Task<> fall_back(std::string_view cause, const std::string& game, const Url& fallback, Instant start,
                   const std::optional<Upkeep>& reading);

  VendorResumeServices services_;
  bool decided_ = false;
};

}  // namespace quorvane
