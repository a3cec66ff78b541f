#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "base/event_loop.h"
#include "base/record.h"
#include "evolution/input/input_reports.h"
#include "live/live_manager.h"
#include "platform/files.h"
#include "webview/window.h"

namespace quorvane {

inline constexpr std::string_view vendor_resume_file = "vendor-resume.json";

// The Evolution room that the vendor window last showed on the operator's site, as vendor-resume.json holds it.
struct SavedVendorPage {
  std::string site;
  // As `normalize_evolution_url` gives it.
  std::string game;
  std::uint64_t at = 0;

  static constexpr auto fields() {
    return std::tuple{field("site", &SavedVendorPage::site), field("game", &SavedVendorPage::game),
                      field("at", &SavedVendorPage::at)};
  }
  bool operator==(const SavedVendorPage&) const = default;
};

// What the page memory keeps for the whole process, over every opening of the vendor window.
struct VendorPageMemory {
  bool fit_decided = false;
  std::optional<SavedVendorPage> last_remembered;
};

struct PageMemoryContext {
  EventLoop& loop;
  Files& files;
  // Empty before the reporting context exists: nothing is written then.
  Path data_dir;
  const LiveManager& live;
  const InputReports& reports;
  VendorPageMemory& memory;
};

// Stretches the window to the full height of its work area, once per process, unless it is maximized, minimized or
// full-screen.
Task<> fit_vendor_window_once(const PageMemoryContext& context, Window& window);

// Keeps vendor-resume.json on the Evolution room now shown while its feed is alive: at once when the room changes,
// else every 10 minutes.
void remember_vendor_page(const PageMemoryContext& context, const Window& window);

}  // namespace quorvane
