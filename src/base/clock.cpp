/*
 * Supplies the process's real clock and turns Unix milliseconds into UTC text. Deadlines use the
 * steady clock, which setting the system time does not move, while timestamps use the system
 * clock.
 */
#include "base/clock.h"

#include <fmt/format.h>

#include <thread>

namespace quorvane {
namespace {

class SystemClock final : public Clock {
 public:
  Instant now() const override { return std::chrono::steady_clock::now(); }
  std::int64_t unix_ms() const override { return std::chrono::system_clock::now().time_since_epoch() / 1ms; }
  void block_for(Duration duration) override { std::this_thread::sleep_for(duration); }
};

}  // namespace

Clock& system_clock() {
  // Never destroyed: detached threads may still read it while the process exits.
  static auto* const clock = new SystemClock;
  return *clock;
}

std::string format_rfc3339(std::int64_t unix_ms) {
  using namespace std::chrono;
  const sys_time<milliseconds> instant{milliseconds(unix_ms)};
  // Rounds down rather than towards zero, so the time of day is not negative before 1970: -1 gives
  // 1969-12-31T23:59:59.999Z.
  const sys_days day = floor<days>(instant);
  const year_month_day date(day);
  const hh_mm_ss time(instant - day);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", int{date.year()}, unsigned{date.month()},
                     unsigned{date.day()}, time.hours().count(), time.minutes().count(), time.seconds().count(),
                     time.subseconds().count());
}

}  // namespace quorvane
