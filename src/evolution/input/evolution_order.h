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
#include "base/result.h"
#include "webview/window.h"

namespace quorvane {

class DemoInput;
class LiveManager;

// An admitted order on an Evolution table, as the order path hands it on.
struct EvolutionOrder {
  std::string order_id;
  std::string table_id;
  std::optional<std::string> round_id;
  // "P" or "B".
  std::string side;
  std::int64_t amount = 0;
  bool cancel = false;
  Instant deadline;
  // True for `live_send`: the last 1.5 s before the deadline stay free. Copy orders press up to the deadline.
  bool keep_margin = true;
};

// What the order path does around the page: each may be empty.
struct EvolutionDispatchSteps {
  // Gives the order's charge back, for a refusal before the order was recorded.
  std::function<void()> release_charge;
  // Records the order and checks once more just before the page is touched; a failure ends the order with its code.
  std::function<Result<>()> before_press;
  // Whether the arming the order was admitted under is still in force, asked again after the waits of the presses.
  std::function<bool()> still_armed;
  // After a dispatch, such as starting a review of unsettled orders.
  std::function<void()> after_dispatch;
};

// Dispatches an admitted order on an Evolution table: the demo-input lock, the room's preparation, the order path's
// last check, the presses, and the acknowledgement on the live channel. Fails with the code of a refusal before any
// press; an order that was pressed succeeds whatever the page took, which its acknowledgement tells.
Task<Result<>> dispatch_evolution_order(DemoInput& input, LiveManager& live, std::shared_ptr<Window> window,
                                        EvolutionOrder order, EvolutionDispatchSteps steps);

// From now on every batch that `live` publishes, from the page or from the order paths, first drops the pending demo
// orders of `input` that waited out their result and settles the others against its results. Both must outlive it.
void settle_published_results(LiveManager& live, DemoInput& input);

}  // namespace quorvane
