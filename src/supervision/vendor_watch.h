#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "base/event_loop.h"
#include "base/json.h"
#include "base/record.h"
#include "base/task.h"
#include "evolution/input/input_reports.h"
#include "live/vendor_hosts.h"
#include "webview/webview.h"

namespace quorvane {

// One host report {kind, message, count 1, context}, with its members and those of `context` in that order, queued off
// the loop; nothing waits for it.
void queue_vendor_report(const InputReports& reports, std::string_view kind, std::string_view message,
                         OrderedJson context);

// A site page of the vendor window as the page-text probe reads it. Every key is optional and others are ignored.
struct VendorLook {
  std::string host;
  std::string text;
  std::string ready;
  std::string title;
  std::uint32_t len = 0;
  std::uint32_t frames = 0;

  static constexpr auto fields() {
    constexpr Presence d = Presence::defaulted;
    return std::tuple{field("host", &VendorLook::host, d),   field("text", &VendorLook::text, d),
                      field("ready", &VendorLook::ready, d), field("title", &VendorLook::title, d),
                      field("len", &VendorLook::len, d),     field("frames", &VendorLook::frames, d)};
  }
};

// The probe's reply, directly or inside a JSON string: a reading, null (an empty optional inside), or nothing when
// neither form reads.
std::optional<std::optional<VendorLook>> decode_vendor_look(std::string_view reply);

// Whether the second reading of a page shows it stuck: still loading, or complete, unchanged, short and saying that
// it is loading or checking.
bool looks_stuck(const VendorLook& first, const VendorLook& second);

struct VendorWatchServices {
  EventLoop& loop;
  Webview& webview;
  const VendorHosts& hosts;
  InputReports reports;
};

// One reading of the vendor window's site page for the watch of `generation`; nothing once a newer navigation has
// begun, without a window, on an Evolution page, or when the page does not answer.
Task<std::optional<VendorLook>> read_vendor_look(const VendorWatchServices& services, std::uint64_t generation);

// Looks at the page 45 s and 90 s after its navigation and reports it once when it has not moved on.
Task<> vendor_watch_task(VendorWatchServices services, std::uint64_t generation);

}  // namespace quorvane
