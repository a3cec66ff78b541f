#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/event_loop.h"
#include "base/json.h"
#include "evolution/input/room_preparation.h"
#include "live/live_manager.h"
#include "webview/window.h"

namespace quorvane {

class DemoInput;

// How much of a pressed order the page took.
struct PlacementOutcome {
  // The room's clock, when some stake was taken or when a stake may lie on the spot unread: its round is watched.
  std::optional<std::string> clock;
  Instant round_close_at;
  // "chip" or "spot" where pressing ended; empty when nothing failed.
  std::string stage;
  std::int64_t accepted = 0;
  std::optional<std::string> code;
  // A spot press succeeded or may have: the page may hold a chip of this order.
  bool pressed = false;
  // A reading after the presses showed the side's stake. A pressed order whose stake was never read may hold any
  // part of its amount, so it is reported as unknown, never as placed or as refused.
  bool stake_read = false;
};

struct PressFailure {
  std::string code;
  std::string why;
  bool operator==(const PressFailure&) const = default;
};

// Resolves the control that `request` names, moves onto it, resolves it again and clicks only when both points agree,
// the reads took at most 1.5 s and the window still shows an Evolution page.
Task<Result<void, PressFailure>> press_target(DemoInput& input, Window& window, const Json& request);

// Whether the order may still go: asked before the first press that puts money on the table.
using StillArmed = std::function<bool()>;

// Presses the prepared order chip by chip and reads how much of it the spot took. Never fails as a whole: the outcome
// says what happened. The room list is always put back. When `still_armed` answers false before the first spot press
// nothing is placed and the outcome's code is "live_not_armed".
Task<PlacementOutcome> place_demo_order(DemoInput& input, std::shared_ptr<Window> window, Instant deadline,
                                        const PreparedRoom& room, StillArmed still_armed = {});

// For an order dropped after a successful preparation: puts the room list back when a mount moved it.
Task<> restore_room_list(EventLoop& loop, Window& window, const PreparedRoom& room);

// Where and why pressing ended, and the counters of the placement, for the failure report.
struct PlacementFailure {
  Instant start;
  std::string_view code;
  std::string_view stage;
  std::string_view detail;
  std::uint64_t check_ms = 0;
  std::uint32_t presses = 0;
  std::uint32_t good_probes = 0;
  std::uint32_t failed_probes = 0;
};

// Reads the room once more, writes one "evolution_order" line and, at most once in 600 s for the same code and stage,
// queues a report "evo_order_failed".
Task<> report_order_failure(DemoInput& input, Window& window, const PreparedRoom& room,
                            const PlacementFailure& failure);

// "10000x2,1000x3"
std::string plan_steps_text(const ChipPlan& plan);

}  // namespace quorvane
