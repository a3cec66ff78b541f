#include "live/vendor_records.h"

#include <limits>
#include <mutex>

namespace quorvane {
namespace {

constexpr Duration lobby_start_spacing = 2s;

template <typename T>
struct Guarded {
  std::mutex mutex;
  T value{};

  T read() {
    const std::scoped_lock lock(mutex);
    return value;
  }
  T replace(T next) {
    const std::scoped_lock lock(mutex);
    return std::exchange(value, std::move(next));
  }
};

Guarded<std::optional<ExpectedVendorUrl>> expected_url;
Guarded<std::string> last_origin;
Guarded<std::optional<std::string>> site;
Guarded<VendorSiteRecord> site_record;
Guarded<std::optional<Instant>> navigation;
std::atomic<std::uint64_t> watch_generation = 0;

}  // namespace

void set_expected_vendor_url(std::optional<ExpectedVendorUrl> expected) { expected_url.replace(std::move(expected)); }
std::optional<ExpectedVendorUrl> expected_vendor_url() { return expected_url.read(); }

void set_last_vendor_origin(std::string origin) { last_origin.replace(std::move(origin)); }
std::string last_vendor_origin() { return last_origin.read(); }

void set_remembered_site(std::optional<std::string> address) { site.replace(std::move(address)); }
std::optional<std::string> remembered_site() { return site.read(); }

VendorSiteRecord replace_vendor_site_record(VendorSiteRecord record) { return site_record.replace(std::move(record)); }
VendorSiteRecord vendor_site_record() { return site_record.read(); }

std::optional<std::string> claim_lobby_start(std::string_view navigated_site_key, Instant now) {
  const std::scoped_lock lock(site_record.mutex);
  VendorSiteRecord& record = site_record.value;
  if (!record.site_address || record.site_key != navigated_site_key) return std::nullopt;
  if (record.last_lobby_start && now - *record.last_lobby_start < lobby_start_spacing) return std::nullopt;
  record.last_lobby_start = now;
  if (record.lobby_starts < std::numeric_limits<std::uint32_t>::max()) ++record.lobby_starts;
  return record.site_address;
}

void clear_last_lobby_start() {
  const std::scoped_lock lock(site_record.mutex);
  if (site_record.value.site_address) site_record.value.last_lobby_start.reset();
}

void stamp_vendor_navigation(Instant now) { navigation.replace(now); }
std::optional<Instant> last_vendor_navigation() { return navigation.read(); }

std::uint64_t next_vendor_watch_generation() { return ++watch_generation; }
std::uint64_t vendor_watch_generation() { return watch_generation.load(); }

}  // namespace quorvane
