#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "base/record.h"
#include "evolution/input/input_reports.h"
#include "evolution/settings/settings_probe.h"

namespace quorvane {

// The census of the page's frames.
struct FrameCensus {
  std::uint32_t f = 0;
  std::uint32_t x = 0;
  std::uint32_t w = 0;
  std::uint32_t h = 0;

  static constexpr auto fields() {
    constexpr Presence r = Presence::required;
    return std::tuple{field("f", &FrameCensus::f, r), field("x", &FrameCensus::x, r), field("w", &FrameCensus::w, r),
                      field("h", &FrameCensus::h, r)};
  }
};

// The census from its script's reply, also when it arrives as a JSON string; nothing for null or anything else.
std::optional<FrameCensus> read_frame_census(std::string_view reply);

// Which screen an address names: the first "app=" item of its fragment, then of its query, else "lobby" for a
// "category=" item, else "none"; "unknown" without an address.
std::string screen_route(const std::optional<Url>& address);

// Says where the vendor page stands when no Evolution table has published for a while: the "evolution_rooms" line
// and the report "evolution_no_rooms".
void evolution_rooms_check(const InputReports& reports, const std::optional<Url>& address, Duration waited,
                           const std::optional<SettingsProbe>& probe, std::optional<bool> observer,
                           const std::optional<FrameCensus>& frames);

}  // namespace quorvane
