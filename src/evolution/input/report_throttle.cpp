/*
 * Grants a report when its key is new or has been quiet long enough, and otherwise counts it for
 * the key's next grant.
 */
#include "evolution/input/report_throttle.h"

#include <algorithm>
#include <limits>

namespace quorvane {

std::uint32_t saturating_next(std::uint32_t count) {
  return count == std::numeric_limits<std::uint32_t>::max() ? count : count + 1;
}

ReportThrottle::Answer ReportThrottle::allow(std::string_view key, Instant now) {
  // Exactly 600 s is enough; an entry dated after `now` stays held back.
  const auto quiet = [&](const Entry& entry) { return entry.at <= now && now - entry.at >= quiet_period; };
  const auto found = std::ranges::find(entries_, key, &Entry::key);
  if (found != entries_.end()) {
    if (!quiet(*found)) {
      found->suppressed = saturating_next(found->suppressed);
      return {};
    }
    found->at = now;
    return {.allowed = true, .suppressed = std::exchange(found->suppressed, 0)};
  }
  // Pruning starts with 256 entries stored, and just when a new key arrives.
  if (entries_.size() > pruned_above) {
    std::erase_if(entries_, [&](const Entry& entry) { return entry.suppressed == 0 || quiet(entry); });
  }
  entries_.push_back({std::string(key), now, 0});
  return {.allowed = true};
}

}  // namespace quorvane
