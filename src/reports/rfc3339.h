#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quorvane {

// An instant in UTC at nanosecond precision.
struct UtcTime {
  std::int64_t seconds = 0;
  std::int64_t nanos = 0;

  auto operator<=>(const UtcTime&) const = default;

  std::int64_t unix_ms() const { return seconds * 1000 + nanos / 1'000'000; }
  // The days since 1970-01-01.
  std::int64_t day() const { return seconds >= 0 ? seconds / 86'400 : (seconds - 86'399) / 86'400; }
};

// "2026-03-01T08:15:30.25+09:00": the date and the time may also be separated by "t" or a space. Trims nothing.
std::optional<UtcTime> parse_rfc3339(std::string_view text);

// The days since 1970-01-01 of a date of the proleptic Gregorian calendar.
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day);

}  // namespace quorvane
