#include "evolution/input/demo_commands.h"

#include <array>

#include "base/text.h"
#include "evolution/input/demo_input.h"
#include "evolution/input/page_script.h"
#include "evolution/input/room_preparation.h"
#include "webview/evaluation.h"

namespace quorvane {
namespace {

constexpr std::size_t id_max = 80;
constexpr std::size_t table_id_max = 60;
constexpr std::size_t name_max_characters = 60;
constexpr std::array<std::uint32_t, 6> selectable_chips = {2000, 10000, 50000, 100000, 200000, 1000000};
constexpr Duration player_spacing = 150s;
constexpr Duration request_spacing = 200ms;
constexpr Duration resolve_max = 1s;

bool is_menu_action(std::string_view action) {
  return action == "menu" || action == "close_menu" || action == "history" || action == "receipt";
}

Json reply(std::string_view reason) {
  const bool dispatched = reason == demo_reason::dispatched;
  const bool not_sent = !dispatched && reason != demo_reason::unknown;
  return {{"dispatched", dispatched}, {"notSent", not_sent}, {"reason", reason}};
}

bool is_permitted(const DemoInput& input, const DemoRequest& request, Instant now) {
  if (request.generation != input.generation()) return false;
  if (is_menu_action(request.action)) return input.armed() || (request.id && request.id == input.last_player_id);
  if (request.action == "player") {
    return input.armed() && request.id != input.last_player_id &&
           (!input.last_player_at || now - *input.last_player_at >= player_spacing);
  }
  return input.armed();
}

}  // namespace

bool is_well_formed(const DemoRequest& request) {
  const std::string_view action = request.action;
  const bool id_ok = request.id && is_identifier(*request.id, id_max);
  if (is_menu_action(action)) {
    return !request.amount && id_ok && request.name && !request.name->empty() &&
           count_characters(*request.name) <= name_max_characters && !has_control_character(*request.name) &&
           request.intent_at.has_value();
  }
  if (action == "player") {
    return !request.amount && id_ok && request.table_id && is_identifier(*request.table_id, table_id_max) &&
           keep_hms_time(request.clock).has_value() && request.intent_at.has_value();
  }
  if (action == "open_chip") return !request.amount && !request.id;
  if (action == "select_chip") {
    return request.amount && std::ranges::find(selectable_chips, *request.amount) != selectable_chips.end() &&
           !request.id;
  }
  return false;
}

Task<Json> demo_native_action(DemoInput& input, std::shared_ptr<Window> caller, DemoRequest request) {
  EventLoop& loop = input.loop();
  if (!caller || !is_evolution_page(input.hosts(), caller.get()) || !is_well_formed(request)) {
    co_return reply(demo_reason::denied);
  }
  const std::optional<Semaphore::Permit> held = input.lock.try_acquire();
  if (!held) co_return reply(demo_reason::busy);
  const Instant now = loop.now();
  if (!is_permitted(input, request, now) || (input.last_action_at && now - *input.last_action_at < request_spacing)) {
    co_return reply(demo_reason::not_armed);
  }
  input.last_action_at = now;

  // All eight keys in their declared order, absent ones as null.
  const std::string script = demo_input_script_written(record_text(request));
  const Instant start = loop.now();
  const EvalResult first_reply = co_await eval_small(loop, *caller, script);
  const std::optional<TargetPoint> first = first_reply ? read_target_point(*first_reply) : std::nullopt;
  if (!first || first->action != request.action || !is_pressable(first->point)) {
    co_return reply(demo_reason::target_unavailable);
  }
  if (!co_await dispatch_native_mouse(loop, *caller, MouseEvent::moved, first->point)) {
    co_return reply(demo_reason::input_unavailable);
  }
  const EvalResult second_reply = co_await eval_small(loop, *caller, script);
  const std::optional<TargetPoint> second = second_reply ? read_target_point(*second_reply) : std::nullopt;
  if (!second || !is_same_place(first->point, second->point) || loop.since(start) > resolve_max ||
      !is_evolution_page(input.hosts(), caller.get())) {
    co_return reply(demo_reason::target_changed);
  }
  if (!is_permitted(input, request, loop.now())) co_return reply(demo_reason::not_armed);
  if (request.action == "player") {
    input.last_player_at = loop.now();
    input.last_player_id = request.id;
  }
  const bool pressed = co_await dispatch_native_mouse(loop, *caller, MouseEvent::pressed, first->point);
  const bool released = co_await dispatch_native_mouse(loop, *caller, MouseEvent::released, first->point);
  co_return reply(pressed && released ? demo_reason::dispatched : demo_reason::unknown);
}

Result<Json> demo_native_stop(DemoInput& input, std::string_view caller_label) {
  if (caller_label != window_label::vendor) return fail(demo_reason::window_denied);
  input.set_maintenance_off(true);
  input.stop_demo_input();
  return Json(input.generation());
}

}  // namespace quorvane
