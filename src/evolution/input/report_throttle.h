#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"

namespace quorvane {

// At most one report per key in 600 s, counting the ones held back meanwhile. In memory only.
class ReportThrottle {
 public:
  static constexpr Duration quiet_period = 600s;
  // Past this many keys a new key first drops the entries that hold nothing back or have gone quiet.
  static constexpr std::size_t pruned_above = 255;

  struct Answer {
    bool allowed = false;
    // Reports of the key held back since its last one; meaningful only when allowed.
    std::uint32_t suppressed = 0;
    bool operator==(const Answer&) const = default;
  };

  Answer allow(std::string_view key, Instant now);
  std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    std::string key;
    Instant at;
    std::uint32_t suppressed = 0;
  };
  std::vector<Entry> entries_;
};

// `count` + 1, staying at the largest 32-bit value.
std::uint32_t saturating_next(std::uint32_t count);

}  // namespace quorvane
