#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// Where the start's time goes: each step's first mark, in whole milliseconds since the process began, kept until the
// trace is taken once and written to the event log. Marks of a step already marked, marks past `max_start_steps` and
// marks after the trace was taken are ignored, so later windows and reloads leave it alone. Safe from any thread.
inline constexpr std::size_t max_start_steps = 32;

struct StartStep {
  std::string name;
  std::int64_t ms = 0;
  bool operator==(const StartStep&) const = default;
};

void mark_start_step(std::string_view step);
// The steps marked so far, in the order of their marks, or nothing once the trace has been taken before.
std::vector<StartStep> take_start_trace();

}  // namespace quorvane
