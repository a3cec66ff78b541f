#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace quorvane {

using namespace std::chrono_literals;

using Instant = std::chrono::steady_clock::time_point;
using Duration = std::chrono::steady_clock::duration;

constexpr std::int64_t whole_ms(Duration duration) { return duration / 1ms; }
constexpr std::int64_t whole_seconds(Duration duration) { return duration / 1s; }

// The source of time. Safe to use from any thread.
class Clock {
 public:
  virtual ~Clock() = default;

  virtual Instant now() const = 0;
  virtual std::int64_t unix_ms() const = 0;
  // Holds up the calling thread: for workers and the windowless modes, never for the event loop.
  virtual void block_for(Duration duration) = 0;

  std::int64_t unix_seconds() const { return unix_ms() / 1000; }
  Duration since(Instant earlier) const { return now() - earlier; }
};

Clock& system_clock();

// "2026-01-31T09:05:00.250Z"
std::string format_rfc3339(std::int64_t unix_ms);

}  // namespace quorvane
