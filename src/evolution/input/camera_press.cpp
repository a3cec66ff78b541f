/*
 * Presses a camera control of the game page with native mouse events, at a point the page itself
 * names. The point is asked for twice, with a mouse move in between, and the press goes ahead only
 * if both answers agree and came quickly enough. Each refusal returns a short code for the step
 * that stopped it, and nothing is pressed before all checks have passed.
 */
#include "evolution/input/camera_press.h"

#include <cmath>

#include "base/record.h"
#include "evolution/input/page_script.h"
#include "evolution/input/pending_orders.h"
#include "webview/evaluation.h"

namespace quorvane {
namespace {

// Covers both lookups and the move between them; exactly one second still passes.
constexpr Duration resolution_max = 1s;

// The page's answer as null or a point: anything else it could have said, even valid JSON, does not read ("parse");
// null, a point for another action or one off the page is `missing`.
Result<TargetPoint> read_point(const EvalResult& reply, std::string_view action, std::string_view missing) {
  if (!reply) return fail(std::string(name_of(reply.error())));
  const auto json = parse_json_strict(*reply, 4);
  if (!json) return fail(std::string("parse"));
  if (json->is_null()) return fail(std::string(missing));
  std::optional<TargetPoint> point = read_target_point(*reply);
  if (!point) return fail(std::string("parse"));
  // The caller picks the word for a missing target: "no_target" at the first look, "moved" at the
  // second, when the target had been there before.
  if (point->action != action || !is_pressable(point->point)) return fail(std::string(missing));
  return std::move(*point);
}

}  // namespace

std::string camera_press_script(const CameraPress& press) {
  const std::string call = demo_input_script({{"action", press.action}, {"tableId", press.table_id}});
  if (!press.confirm_request) return call;
  // The confirmation and the lookup run in one evaluation, so the page's script cannot change the
  // state between them. Without a pending "close" the result is null, which reads as a missing
  // target.
  return "(function(){var p=window.__quorvaneVideoCamera && window.__quorvaneVideoCamera(" + *press.confirm_request +
         ");if(!p||p.action!=='close')return null;return " + call + ";})()";
}

Task<Result<>> press_camera_control(DemoInput& input, Window& window, CameraPress press) {
  if (press.still_current && !press.still_current()) co_return fail(std::string("stale"));
  if (!is_evolution_page(input.hosts(), &window)) co_return fail(std::string("auth"));
  if (!is_evolution_table_id(press.table_id)) co_return fail(std::string("table"));
  // Does not wait: a second press during this one fails as "busy". The permit lives until the
  // coroutine returns, so it covers the release too.
  std::optional<Semaphore::Permit> permit = input.lock.try_acquire();
  if (!permit) co_return fail(std::string("busy"));
  const std::string script = camera_press_script(press);
  const Instant started = input.loop().now();
  const Result<TargetPoint> first =
      read_point(co_await eval_small(input.loop(), window, script), press.action, "no_target");
  if (!first) co_return fail(first.error());
  if (!co_await dispatch_native_mouse(input.loop(), window, MouseEvent::moved, first->point)) {
    co_return fail(std::string("mouse"));
  }
  // The move may itself make the page shift or hide the control, so the same script runs again
  // afterwards.
  const Result<TargetPoint> second =
      read_point(co_await eval_small(input.loop(), window, script), press.action, "moved");
  if (!second) co_return fail(second.error());
  if (!is_same_place(first->point, second->point)) co_return fail(std::string("moved"));
  if (input.loop().now() - started > resolution_max) co_return fail(std::string("slow"));
  // Repeated because the page or the request may have changed during the awaits above; from here
  // to the press nothing else is awaited.
  if (press.still_current && !press.still_current()) co_return fail(std::string("stale"));
  if (!is_evolution_page(input.hosts(), &window)) co_return fail(std::string("auth"));
  const bool pressed = co_await dispatch_native_mouse(input.loop(), window, MouseEvent::pressed, second->point);
  // The release goes out even after a failed press, so that no button stays held.
  const bool released = co_await dispatch_native_mouse(input.loop(), window, MouseEvent::released, second->point);
  if (!pressed || !released) co_return fail(std::string("mouse"));
  co_return Result<>();
}

}  // namespace quorvane
