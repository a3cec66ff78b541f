#pragma once

#include <string>
#include <string_view>

#include "base/event_loop.h"
#include "base/task.h"
#include "base/url.h"
#include "evolution/input/input_reports.h"
#include "webview/webview.h"

namespace quorvane {

struct VendorLobbyServices {
  EventLoop& loop;
  Webview& webview;
  InputReports reports;
};

// Keeps the gaming site loaded in a small window beside the vendor window, "live-vendor-lobby": opened the first time
// the vendor window passes through a page of the site, loaded again each further time, closed when the site changes
// or the vendor window closes. It gets none of the vendor window's page scripts and is not watched.
class VendorLobby {
 public:
  static constexpr std::string_view title = "업체 로비 유지 — Quorvane";
  static constexpr Size inner_size{1024, 720};

  explicit VendorLobby(VendorLobbyServices services) : services_(std::move(services)) {}

  // One pass: reloads an open lobby at the site, or opens one while the vendor window is there.
  void start(const std::string& site_address);
  void close(std::string_view why);

  // Only https pages load in the lobby.
  static bool navigation_allowed(const Url& target) { return target.scheme == "https"; }
  static WindowOptions window_options(const Url& site);

 private:
  Task<> open(Url site);

  VendorLobbyServices services_;
  // A window being built is not there to find yet; a second pass meanwhile does nothing.
  bool opening_ = false;
};

}  // namespace quorvane
