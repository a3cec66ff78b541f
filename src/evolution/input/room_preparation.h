#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/event_loop.h"
#include "evolution/input/room_probe.h"
#include "webview/window.h"

namespace quorvane {

class DemoInput;

struct ChipStep {
  std::int64_t chip = 0;
  std::uint64_t clicks = 0;
  bool operator==(const ChipStep&) const = default;
};

// Chips to press and how often, in the order of pressing; each chip once.
using ChipPlan = std::vector<ChipStep>;

// What the presses of one order need, decided before the first of them.
struct PreparedRoom {
  std::string table_id;
  ChipPlan plan;
  std::optional<std::string> clock;
  // All presses are done by then.
  Instant press_deadline;
  // The last reading plus its seconds.
  Instant round_close_at;
  // "Player" or "Banker".
  std::string side;
  std::int64_t amount = 0;
  // Already on the side's spot at the last reading.
  std::int64_t before = 0;
  std::uint64_t lock_ms = 0;
  std::uint64_t prep_ms = 0;
  // A mount moved the page's room list, which goes back after the order.
  bool mounted = false;
};

// `margin` keeps the last 1.5 s before the deadline free, as an order of `live_send` needs.
enum class DeadlineMargin { kept, none };

struct OrderToPrepare {
  std::string_view table_id;
  // "P" or "B" as the order carries it.
  std::string_view side;
  std::int64_t amount = 0;
  Instant deadline;
  std::uint64_t lock_ms = 0;
  DeadlineMargin margin = DeadlineMargin::kept;
};

// Decides whether the order can be pressed at all, mounting the room when its row is not on the page, and chooses a
// chip plan that fits before betting closes. Every refusal comes before any press, is recorded, and gives its code.
Task<Result<PreparedRoom>> prepare_demo_room(DemoInput& input, std::shared_ptr<Window> window,
                                             const OrderToPrepare& order);

// Puts back what "evo_mount" and "evo_spot" moved; false when the page could not be asked.
Task<bool> restore_room_list_eval(EventLoop& loop, Window& window);

// The text when it is exactly "%H:%M:%S".
std::optional<std::string> keep_hms_time(const std::optional<std::string>& text);

std::optional<ChipPlan> plan_with_selected_chip(std::int64_t amount, const std::vector<std::int64_t>& chips,
                                                std::optional<std::int64_t> selected);
std::optional<ChipPlan> plan_fewest_chips(std::int64_t amount, const std::vector<std::int64_t>& chips,
                                          std::optional<std::int64_t> selected);
// 350 ms a click and 300 ms a change of chip, strictly before the deadline.
bool plan_fits_before(std::optional<std::int64_t> selected, Instant now, Instant deadline, const ChipPlan& plan);

// The room plays other rules than plain baccarat, judged by its name.
bool has_unsupported_rules(std::string_view name);

}  // namespace quorvane
