#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// The span between two written times, exact to the nanosecond; `nanoseconds` is always 0 to 999,999,999, so -0.25 s
// is -1 s and 750,000,000 ns.
struct TimeSpan {
  std::int64_t seconds = 0;
  std::int32_t nanoseconds = 0;

  auto operator<=>(const TimeSpan&) const = default;
};

// An instant as an RFC 3339 date-time writes it, "2024-05-01T15:00:00.5+09:00", with the offset it was written in.
struct WrittenTime {
  // Nothing unless the whole text is a valid date-time with seconds and an offset ("Z" or ±hh:mm); "T" and "Z" may
  // be lower case, and a fraction has any number of digits (beyond nanoseconds they are cut).
  static std::optional<WrittenTime> parse(std::string_view text);

  // The calendar date in the written offset as eight digits: "20240501".
  std::string compact_date() const;

  std::int64_t unix_seconds = 0;
  std::int32_t nanoseconds = 0;
  std::int32_t offset_seconds = 0;
};

// `later` less `earlier`, negative when `later` is the earlier one.
TimeSpan time_between(const WrittenTime& earlier, const WrittenTime& later);

inline bool is_rfc3339(std::string_view text) { return WrittenTime::parse(text).has_value(); }

}  // namespace quorvane
