#include "evolution/settings/settings_probe.h"

#include <array>
#include <cmath>

#include "base/text.h"
#include "evolution/input/page_script.h"
#include "evolution/input/room_probe.h"
#include "webview/evaluation.h"

namespace quorvane {
namespace {

constexpr std::size_t probe_cap_bytes = 4096;
constexpr std::size_t probe_depth = 4;
constexpr std::uint64_t rows_max = 256;
constexpr std::size_t name_max_chars = 80;
constexpr std::uint32_t height_min = 144;
constexpr std::uint32_t height_max = 4320;
constexpr Duration second_resolve_bound = 1s;

constexpr std::array screens = {"closed", "menu", "settings", "quality", "custom", "other"};
constexpr std::array actions = {settings_action_name::menu,           settings_action_name::open,
                                settings_action_name::toggle,         settings_action_name::close,
                                settings_action_name::back,           settings_action_name::quality_open,
                                settings_action_name::quality_custom, settings_action_name::quality_pick};

bool is_height(std::uint32_t height) { return height >= height_min && height <= height_max; }

bool is_row_name(std::string_view name) {
  const std::size_t chars = count_characters(name);
  return chars >= 1 && chars <= name_max_chars && !has_control_character(name);
}

bool holds_together(const SettingsProbe& probe) {
  if (probe.total > rows_max) return false;
  for (const std::uint64_t count : {probe.enabled, probe.desired, probe.remaining, probe.unknown}) {
    if (count > probe.total) return false;
  }
  if (probe.next && !is_row_name(probe.next->name)) return false;
  if (std::ranges::find(screens, probe.screen) == screens.end()) return false;
  if (probe.settings_open != (probe.screen == "settings")) return false;
  if (probe.quality && probe.quality->height && !is_height(*probe.quality->height)) return false;
  return !probe.quality_best || is_height(*probe.quality_best);
}

std::optional<TargetPoint> pressable_point(const EvalResult& reply, std::string_view action) {
  if (!reply) return std::nullopt;
  std::optional<TargetPoint> target = read_target_point(*reply);
  if (!target || target->action != action || !is_pressable(target->point)) return std::nullopt;
  return target;
}

}  // namespace

Result<SettingsProbe> read_settings_probe(std::string_view reply) {
  const auto read = parse_json_strict(reply, probe_depth);
  if (!read || (!read->is_object() && !read->is_array())) return fail("parse");
  std::optional<SettingsProbe> probe = read_record_or_array<SettingsProbe>(reply, 0, probe_depth);
  if (!probe) return fail("parse");
  if (!holds_together(*probe)) return fail("invalid");
  return std::move(*probe);
}

bool SettingsPage::generation_current(std::uint64_t generation) const {
  return is_evolution_page(input.hosts(), window.get()) && input.generation() == generation;
}

Task<Result<SettingsProbe>> settings_probe(const SettingsPage& page) {
  const EvalResult reply = co_await eval_with_callback(
      page.loop, *page.window, demo_input_script_written("{action:'settings_probe'}"), probe_cap_bytes);
  if (!reply) co_return fail(name_of(reply.error()));
  co_return read_settings_probe(*reply);
}

Json settings_action_request(const SettingsProbe& probe, std::string_view action, const std::optional<Change>& change) {
  Json request = {{"action", action}, {"activity", probe.activity}, {"revision", probe.revision}};
  if (change) {
    request["desired"] = change->desired;
    request["name"] = change->name;
  }
  if (action == settings_action_name::quality_pick) {
    request["height"] = probe.quality_best ? Json(*probe.quality_best) : Json();
  }
  return request;
}

Task<Result<>> settings_action(const SettingsPage& page, const SettingsProbe& probe, std::string_view action,
                               std::uint64_t generation, std::optional<Change> change) {
  const Json request = settings_action_request(probe, action, change);
  if (std::ranges::find(actions, action) == actions.end()) co_return fail("invalid_action");
  if (!page.generation_current(generation)) co_return fail("not_current");
  const std::string script = demo_input_script(request);
  const Instant start = page.loop.now();

  const EvalResult first_reply = co_await eval_small(page.loop, *page.window, script);
  if (!first_reply) co_return fail("probe_unavailable");
  const std::optional<TargetPoint> first = pressable_point(first_reply, action);
  if (!first) co_return fail("target_unavailable");
  if (!co_await dispatch_native_mouse(page.loop, *page.window, MouseEvent::moved, first->point)) {
    co_return fail("hover_unavailable");
  }

  const EvalResult second_reply = co_await eval_small(page.loop, *page.window, script);
  if (!second_reply) co_return fail("probe_unavailable");
  const std::optional<TargetPoint> second = pressable_point(second_reply, action);
  if (!second || !is_same_place(first->point, second->point) || page.loop.since(start) > second_resolve_bound ||
      !page.generation_current(generation)) {
    co_return fail("target_changed");
  }
  const bool pressed = co_await dispatch_native_mouse(page.loop, *page.window, MouseEvent::pressed, second->point);
  const bool released = co_await dispatch_native_mouse(page.loop, *page.window, MouseEvent::released, second->point);
  if (!pressed || !released) co_return fail("input_unknown");
  co_return Result<>();
}

}  // namespace quorvane
