#include "evolution/input/page_script.h"

#include <cmath>

#include "base/record.h"
#include "scripts/vendor/demo_input.h"

namespace quorvane {
namespace {

constexpr double coordinate_max = 10000;
constexpr double same_place_px = 1;
constexpr std::size_t point_depth = 2;

}  // namespace

std::string demo_input_script(const Json& request) { return demo_input_script_written(to_json_text(request)); }

std::string demo_input_script_written(std::string_view request_text) {
  return std::string(scripts::vendor::demo_input) + "(" + std::string(request_text) + ")";
}

std::optional<TargetPoint> read_target_point(std::string_view reply) {
  const auto read = parse_json_strict(reply, point_depth);
  if (!read || !read->is_object() || read->size() != 3) return std::nullopt;
  const Json& x = member(*read, "x");
  const Json& y = member(*read, "y");
  const std::optional<std::string_view> action = as_text(member(*read, "action"));
  if (!x.is_number() || !y.is_number() || !action) return std::nullopt;
  const Point point{x.get<double>(), y.get<double>()};
  if (!std::isfinite(point.x) || !std::isfinite(point.y)) return std::nullopt;
  return TargetPoint{point, std::string(*action)};
}

bool is_pressable(const Point& point) {
  return point.x >= 0 && point.x <= coordinate_max && point.y >= 0 && point.y <= coordinate_max;
}

bool is_same_place(const Point& first, const Point& second) {
  return std::abs(first.x - second.x) <= same_place_px && std::abs(first.y - second.y) <= same_place_px;
}

std::string_view eval_failure_reason(EvalError error) {
  constexpr std::array<std::string_view, 7> reasons = {
      "webview_unavailable", "controller_unavailable", "dispatch_failed",        "callback_failed",
      "reply_oversize",      "callback_timeout",       "callback_channel_closed"};
  return reasons[static_cast<std::size_t>(error)];
}

}  // namespace quorvane
