#include "evolution/input/evolution_order.h"

#include "evolution/input/demo_input.h"
#include "evolution/input/order_ack.h"
#include "evolution/input/placement.h"
#include "evolution/input/room_preparation.h"
#include "live/live_manager.h"
#include "live/page_events.h"

namespace quorvane {
namespace {

Result<> refused(const EvolutionDispatchSteps& steps, std::string_view code) {
  if (steps.release_charge) steps.release_charge();
  return fail(std::string(code));
}

}  // namespace

void settle_published_results(LiveManager& live, DemoInput& input) {
  live.set_result_settlement([&input](Json batch) {
    return settle_page_results(input.pending, input.reports(), std::move(batch), input.loop().now());
  });
}

Task<Result<>> dispatch_evolution_order(DemoInput& input, LiveManager& live, std::shared_ptr<Window> window,
                                        EvolutionOrder order, EvolutionDispatchSteps steps) {
  if (order.cancel) co_return refused(steps, evo_code::cancel_unsupported);
  if (!window || !window->is_open()) co_return refused(steps, live_error::vendor_closed);

  Result<LockedDemoInput> locked = co_await lock_demo_input(input, order.deadline, order.table_id, order.amount);
  if (!locked) co_return refused(steps, locked.error());
  std::optional<Semaphore::Permit> held = std::move(locked->permit);

  const OrderToPrepare to_prepare{.table_id = order.table_id,
                                  .side = order.side,
                                  .amount = order.amount,
                                  .deadline = order.deadline,
                                  .lock_ms = locked->waited_ms,
                                  .margin = order.keep_margin ? DeadlineMargin::kept : DeadlineMargin::none};
  Result<PreparedRoom> room = co_await prepare_demo_room(input, window, to_prepare);
  if (!room) co_return refused(steps, room.error());

  if (steps.before_press) {
    if (Result<> checked = steps.before_press(); !checked) {
      co_await restore_room_list(input.loop(), *window, *room);
      co_return fail(checked.error());
    }
  }
  const PlacementOutcome outcome = co_await place_demo_order(input, window, order.deadline, *room, steps.still_armed);
  held.reset();
  // Stopped before anything was placed: the page has nothing to tell, and the caller hears the stop.
  if (!outcome.pressed && outcome.code == live_error::not_armed) co_return fail(std::string(live_error::not_armed));

  input.pending.add_pending_order(input.reports(), order.table_id, order.round_id, order.side, outcome.accepted,
                                  input.loop().now());
  if (outcome.pressed && !outcome.stake_read) {
    input.pending.add_unread_pending_order(input.reports(), order.table_id, order.round_id, order.side, order.order_id,
                                           input.loop().now());
  }
  const std::optional<std::pair<std::string, Instant>> clock =
      outcome.clock ? std::optional(std::pair(*outcome.clock, outcome.round_close_at)) : std::nullopt;
  input.pending.mark_pending_order(order.table_id, order.round_id, clock, input.loop().now());
  const AckedOrder acked{.order_id = order.order_id,
                         .table_id = order.table_id,
                         .round_id = order.round_id,
                         .side = order.side,
                         .amount = order.amount};
  (void)publish_live_events(live, publish_order_ack(acked, outcome, input.loop().unix_ms()));
  if (steps.after_dispatch) steps.after_dispatch();
  co_return Result<>();
}

}  // namespace quorvane
