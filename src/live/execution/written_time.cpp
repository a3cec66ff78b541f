#include "live/execution/written_time.h"

#include <fmt/format.h>

#include <chrono>

#include "base/text.h"

namespace quorvane {
namespace {

// Takes `count` digits from the front of `text`.
std::optional<int> take_number(std::string_view& text, std::size_t count) {
  if (text.size() < count) return std::nullopt;
  int value = 0;
  for (const char digit : text.substr(0, count)) {
    if (!is_ascii_digit(digit)) return std::nullopt;
    value = value * 10 + (digit - '0');
  }
  text.remove_prefix(count);
  return value;
}

bool take(std::string_view& text, std::string_view expected_any_of) {
  if (text.empty() || expected_any_of.find(text.front()) == std::string_view::npos) return false;
  text.remove_prefix(1);
  return true;
}

}  // namespace

std::optional<WrittenTime> WrittenTime::parse(std::string_view text) {
  using namespace std::chrono;
  const auto year = take_number(text, 4);
  if (!year || !take(text, "-")) return std::nullopt;
  const auto month = take_number(text, 2);
  if (!month || !take(text, "-")) return std::nullopt;
  const auto day = take_number(text, 2);
  if (!day || !take(text, "Tt")) return std::nullopt;
  const auto hour = take_number(text, 2);
  if (!hour || !take(text, ":")) return std::nullopt;
  const auto minute = take_number(text, 2);
  if (!minute || !take(text, ":")) return std::nullopt;
  const auto second = take_number(text, 2);
  if (!second) return std::nullopt;

  std::int32_t nanoseconds = 0;
  if (take(text, ".")) {
    std::size_t digits = 0;
    for (; digits < text.size() && is_ascii_digit(text[digits]); ++digits) {
      if (digits < 9) nanoseconds = nanoseconds * 10 + (text[digits] - '0');
    }
    if (digits == 0) return std::nullopt;
    for (std::size_t missing = digits; missing < 9; ++missing) nanoseconds *= 10;
    text.remove_prefix(digits);
  }

  std::int32_t offset_seconds = 0;
  if (!take(text, "Zz")) {
    const bool west = !text.empty() && text.front() == '-';
    if (!take(text, "+-")) return std::nullopt;
    const auto offset_hours = take_number(text, 2);
    if (!offset_hours || !take(text, ":")) return std::nullopt;
    const auto offset_minutes = take_number(text, 2);
    if (!offset_minutes || *offset_hours > 23 || *offset_minutes > 59) return std::nullopt;
    offset_seconds = (west ? -1 : 1) * (*offset_hours * 3600 + *offset_minutes * 60);
  }
  if (!text.empty()) return std::nullopt;

  const year_month_day date{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                            std::chrono::day(static_cast<unsigned>(*day))};
  // A leap second, 60, is allowed and counts into the next minute.
  if (!date.ok() || *hour > 23 || *minute > 59 || *second > 60) return std::nullopt;
  const std::int64_t local_seconds =
      std::int64_t{sys_days(date).time_since_epoch().count()} * 86'400 + *hour * 3600 + *minute * 60 + *second;
  return WrittenTime{
      .unix_seconds = local_seconds - offset_seconds, .nanoseconds = nanoseconds, .offset_seconds = offset_seconds};
}

std::string WrittenTime::compact_date() const {
  using namespace std::chrono;
  const std::int64_t local = unix_seconds + offset_seconds;
  const year_month_day date{sys_days(days(local / 86'400 - (local % 86'400 < 0 ? 1 : 0)))};
  return fmt::format("{:04}{:02}{:02}", int{date.year()}, unsigned{date.month()}, unsigned{date.day()});
}

TimeSpan time_between(const WrittenTime& earlier, const WrittenTime& later) {
  TimeSpan span{.seconds = later.unix_seconds - earlier.unix_seconds,
                .nanoseconds = later.nanoseconds - earlier.nanoseconds};
  if (span.nanoseconds < 0) {
    span.nanoseconds += 1'000'000'000;
    span.seconds -= 1;
  }
  return span;
}

}  // namespace quorvane
