#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "base/clock.h"

namespace quorvane {

// The Evolution page that the vendor window is expected to show until a deadline: a session screen seen there before
// the deadline is part of a planned return, not a lost session.
struct ExpectedVendorUrl {
  // As `normalize_evolution_url` gives it.
  std::string address;
  Instant deadline;
};

// The gaming site that `live_open` opened last, for the lobby keeper and the parked-window watcher.
struct VendorSiteRecord {
  std::optional<std::string> site_address;
  std::string site_key;
  std::optional<Instant> last_lobby_start;
  std::uint32_t lobby_starts = 0;
};

// Records of the vendor window that outlive its openings. One of each per process; each has its own lock, so any
// thread may read them.
void set_expected_vendor_url(std::optional<ExpectedVendorUrl> expected);
std::optional<ExpectedVendorUrl> expected_vendor_url();

// "https://host:port" of the address that `live_open` opened last; empty before the first.
void set_last_vendor_origin(std::string origin);
std::string last_vendor_origin();

// The address the operator opened, kept for the page memory.
void set_remembered_site(std::optional<std::string> address);
std::optional<std::string> remembered_site();

// Replaces the record and returns the one it replaced.
VendorSiteRecord replace_vendor_site_record(VendorSiteRecord record);
VendorSiteRecord vendor_site_record();
// Starts a lobby pass when the record allows one at `now`: a site is known, it has `navigated_site_key`, and the last
// start is at least 2 s old. Returns the site address to load then.
std::optional<std::string> claim_lobby_start(std::string_view navigated_site_key, Instant now);
void clear_last_lobby_start();

// Stamped by each accepted navigation of the vendor window, never cleared.
void stamp_vendor_navigation(Instant now);
std::optional<Instant> last_vendor_navigation();

// Advanced by each accepted navigation; a stuck-page watch whose value is no longer current stops.
std::uint64_t next_vendor_watch_generation();
std::uint64_t vendor_watch_generation();

}  // namespace quorvane
