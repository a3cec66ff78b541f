#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"
#include "webview/window.h"

namespace quorvane {

// The "Native demo input" page script called with one request. The caller names an action and at most a table, a
// side, an amount, a name, a clock and an intent time; the page finds every control itself.
std::string demo_input_script(const Json& request);
// The same with the request already written, such as a record in the order of its fields.
std::string demo_input_script_written(std::string_view request_text);

// A point that the page script handed out, in the CSS pixels of the top frame's viewport.
struct TargetPoint {
  Point point;
  std::string action;
};

// Reads {x, y, action} strictly: exactly those three members, finite numbers. Nothing for any other reply.
std::optional<TargetPoint> read_target_point(std::string_view reply);

// Within 0 to 10,000 in both directions.
bool is_pressable(const Point& point);
// Apart by at most 1 pixel in x and in y.
bool is_same_place(const Point& first, const Point& second);

// The long names of the evaluation failures, for failure events.
std::string_view eval_failure_reason(EvalError error);

}  // namespace quorvane
