#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>

#include "base/event_loop.h"
#include "base/record.h"
#include "webview/window.h"

namespace quorvane {

// The page's answer about a walk of its room list.
struct SweepStatus {
  // "started", "skipped", "running" or "ended".
  std::string state;
  std::string why;
  std::uint32_t swept = 0;
  std::uint32_t total = 0;
  std::uint64_t ms = 0;
  std::uint32_t steps = 0;

  static constexpr auto unknown_keys = UnknownKeys::refuse;
  static constexpr auto fields() {
    constexpr Presence r = Presence::required;
    return std::tuple{field("state", &SweepStatus::state, r), field("why", &SweepStatus::why, r),
                      field("swept", &SweepStatus::swept, r), field("total", &SweepStatus::total, r),
                      field("ms", &SweepStatus::ms, r),       field("steps", &SweepStatus::steps, r)};
  }
};

// A valid status, or why none came: an evaluation failure's name, "parse", "no_observer" or "invalid".
using SweepOutcome = std::variant<SweepStatus, std::string_view>;

SweepOutcome read_sweep_reply(const EvalResult& reply);

// One call of `window.__quorvaneEvolutionSweep` with "start", "status" or "abort".
Task<SweepOutcome> eval_sweep(EventLoop& loop, Window& window, std::string_view action);

}  // namespace quorvane
