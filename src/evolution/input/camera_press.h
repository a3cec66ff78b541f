#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "evolution/input/demo_input.h"
#include "webview/window.h"

namespace quorvane {

// One press of a room's video button by native input. The press request is {action, tableId}, with action "camera"
// (the row shows no player) or "camera_close" (it shows one). With a confirm request the page resolves the button only
// while its camera controller answers "close" to it. Fails with the first failing check's reason: "stale", "auth",
// "table", "busy", an evaluation error's name, "parse", "no_target", "mouse", "moved" or "slow".
struct CameraPress {
  std::string action;
  std::string table_id;
  // The camera request "confirm_close" for this session and room, written; absent for an open.
  std::optional<std::string> confirm_request;
  // Whether the work the press serves is still current.
  std::function<bool()> still_current;
};

Task<Result<>> press_camera_control(DemoInput& input, Window& window, CameraPress press);

// The press script, wrapped in the confirm check when there is a confirm request.
std::string camera_press_script(const CameraPress& press);

}  // namespace quorvane
