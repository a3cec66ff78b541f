#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "base/listeners.h"
#include "base/result.h"
#include "base/task.h"
#include "base/url.h"
#include "webview/window_events.h"

namespace quorvane {

namespace window_label {
inline constexpr std::string_view main = "main";
inline constexpr std::string_view vendor = "live-vendor";
inline constexpr std::string_view lobby = "live-vendor-lobby";
}  // namespace window_label

// Positions and sizes are logical pixels; a Point is in the CSS pixels of the top frame's viewport.
struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};

struct Position {
  int x = 0;
  int y = 0;
  bool operator==(const Position&) const = default;
};

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

enum class WindowState { normal, minimized, maximized, fullscreen };

struct Geometry {
  Position position;
  Size outer_size;
  Size inner_size;
  WindowState state = WindowState::normal;
  // The part of the window's monitor that windows may use.
  Position work_area_position;
  Size work_area_size;
};

enum class MouseEvent { moved, pressed, released };

enum class EvalError { webview, controller, dispatch, callback, oversize, timeout, channel };

constexpr auto enum_names(EvalError) {
  return std::array{"eval_webview",  "eval_controller", "eval_dispatch", "eval_callback",
                    "eval_oversize", "eval_timeout",    "eval_channel"};
}

// The compact JSON text of a script's completion value; "null" after a throw or for undefined.
using EvalResult = Result<std::string, EvalError>;

// One labelled window with its page. Used on the event loop only. The object outlives the window: after the close its
// commands do nothing and its questions fail. Completions and events never come inside the call that caused them.
class Window {
 public:
  virtual ~Window() = default;

  virtual const std::string& label() const = 0;
  virtual bool is_open() const = 0;
  // The top frame's address as last reported, also while the page hangs; nothing before the first document.
  virtual std::optional<Url> url() const = 0;

  // Runs a script in the top frame's main world. There is no deadline here (see evaluation.h): `done` is called once,
  // however late the page answers, or with `EvalError::channel` when the window goes first. It may be empty.
  virtual void evaluate(std::string script, std::function<void(EvalResult)> done = {}) = 0;
  // The same, for a script that must not be lost unnoticed: one that cannot be handed to the page (a closed window, a
  // layer that takes no more commands) fails here with the layer's own text, and `done` is then never called.
  virtual Result<> try_evaluate(std::string script, std::function<void(EvalResult)> done) = 0;
  // One trusted event of the left button. `done` is called once, with whether the browser confirmed it.
  virtual void send_mouse(MouseEvent event, Point point, std::function<void(bool)> done) = 0;

  // Passes the window's navigation policy like any other navigation.
  virtual Result<> navigate(const Url& url) = 0;
  // Also revives a crashed page.
  virtual Result<> reload() = 0;
  // Also ends a page that hangs. `on_closed` follows.
  virtual void close() = 0;

  // Leaves the minimized state and comes to the front.
  virtual void focus() = 0;
  // The three requests that bring the window forward one by one, each answered with whether the window system took
  // it: leave the minimized state, show the window, take the input focus. None of them changes a normal, maximized
  // or full-screen window's state.
  virtual Task<Result<>> unminimize() = 0;
  virtual Task<Result<>> show() = 0;
  virtual Task<Result<>> take_focus() = 0;
  virtual void set_state(WindowState state) = 0;
  virtual void set_position(Position position) = 0;
  virtual void set_inner_size(Size size) = 0;
  // Answers within about a second even when the page hangs.
  virtual Task<Result<Geometry>> geometry() = 0;
  // The latest geometry that the layer has seen; still there after the close.
  virtual std::optional<Geometry> last_geometry() const = 0;

  virtual void set_menu_item_checked(std::string_view id, bool checked) = 0;

  // Once, when this program asks the window to close (its own `close`, or the page's close button), while its page
  // still takes messages: what a listener sends the page reaches it before the page goes. A window that the user
  // closes with the system's title bar, or that the browser takes away, gives only `on_closed`.
  Listeners<> on_close_requested;
  // Once, whoever closed it. By then its label is free again.
  Listeners<> on_closed;
  Listeners<ProcessFailure> on_process_failed;
  // A new document of the top frame has loaded, or has failed to.
  Listeners<const NavigationOutcome&> on_navigation_completed;
};

}  // namespace quorvane
