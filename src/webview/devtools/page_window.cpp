/*
 * Drives one browser page as a window: calls become DevTools commands, and the browser's events
 * become notifications to the window's listeners. Commands for the page use its own session, while
 * those for its target or its place on the screen use the browser's session. The engine is held
 * weakly and locked before each use. `attach` has to come before page commands, `place` has to
 * find the browser's window before bounds can be set, and `mark_closed` ends everything once. The
 * address, HTTP status and last measure are kept between events, because later events and calls
 * build on them.
 */
#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "webview/devtools/engine.h"
#include "webview/devtools/net_errors.h"

namespace quorvane::devtools {
namespace {

constexpr std::string_view window_closed = "The window is closed.";
// How long a close waits for the page to take what was sent to it before the close was asked for.
constexpr Duration close_flush_limit = 500ms;
// One limit for all the questions of a single measure together, not for each.
constexpr Duration geometry_limit = 900ms;
// Counts for each question, so `unminimize`, which may ask two, can take up to 3 seconds.
constexpr Duration window_request_limit = 1500ms;
constexpr std::size_t max_open_navigations = 64;

// A number that no int holds, such as a status of 1e10, is as good as none.
int integer_of(const Json& value, int otherwise = 0) {
  if (!value.is_number()) return otherwise;
  // Fractions are cut toward zero, so 1279.9 reads as 1279.
  const double number = std::trunc(value.get<double>());
  // Tested before the cast, since casting a double that int cannot hold is undefined. NaN fails
  // both comparisons and so gives `otherwise`.
  const bool fits = number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max();
  return fits ? static_cast<int>(number) : otherwise;
}

// JSON has no form for infinity or NaN, so such a coordinate is sent as null.
Json coordinate(double value) { return std::isfinite(value) ? Json(value) : Json(); }

// The browser's names of the window states, in their order.
constexpr std::array<std::string_view, 4> state_names{"normal", "minimized", "maximized", "fullscreen"};

// The place in `state_names` is cast to the enum, so WindowState must keep the same order:
// "maximized" is at 2 and becomes the state with value 2. An unknown or empty name reads as
// normal.
WindowState state_named(std::string_view name) {
  const auto found = std::ranges::find(state_names, name);
  return found == state_names.end() ? WindowState::normal : static_cast<WindowState>(found - state_names.begin());
}

Json menu_items(const Menu& menu) {
  Json items = Json::array();
  for (const MenuItem& item : menu.items) {
    Json entry = {{"id", item.id}, {"label", item.label}};
    // The key is left out for an item that has no check mark, which is different from one that is
    // unchecked.
    if (item.checked) entry["checked"] = *item.checked;
    items.push_back(std::move(entry));
  }
  return items;
}

// Waits for an answer that may never come, as from a page that hangs. While `asked` is set a question is still out,
// and no other is sent.
Task<std::optional<Reply>> ask(EventLoop& loop, Connection& connection, std::string session, std::string_view method,
                               Json params, Instant deadline, std::shared_ptr<bool> asked = nullptr) {
  // Returns at once with nothing sent, which the caller sees just as it sees a missed deadline.
  if (asked && *asked) co_return std::nullopt;
  if (asked) *asked = true;
  const Promise<Reply> answer(loop);
  // The handler holds its own copies of the promise and the flag, so an answer that comes after
  // the deadline still clears `asked` and lets the next question go out.
  connection.send(session, method, std::move(params), [answer, asked](Reply reply) {
    if (asked) *asked = false;
    answer.resolve(std::move(reply));
  });
  co_return co_await answer.wait_until(deadline);
}

}  // namespace

PageWindow::PageWindow(std::weak_ptr<Engine> engine, WindowOptions options, WindowRole role, std::string token)
    : engine_(std::move(engine)), options_(std::move(options)), role_(role), token_(std::move(token)) {}

// The token travels in the fragment, which browsers do not send with the request; `handle_event`
// knows this page by origin and path alone.
std::string PageWindow::first_address() const {
  return std::string(own_origin) + std::string(first_page_path) + "#" + token_;
}

// Opens the window for commands. The target's id also serves as the id of the page's top frame in
// `handle_event`.
void PageWindow::attach(std::string target_id, std::string session) {
  target_id_ = std::move(target_id);
  session_ = std::move(session);
  open_ = true;
}

void PageWindow::send(std::string_view method, Json params, Connection::ReplyHandler done) {
  const auto engine = engine_.lock();
  if (engine && open_) return engine->connection().send(session_, method, std::move(params), std::move(done));
  // The failure is posted and not called here, so `done` never runs inside the caller's own call.
  // Without an engine there is no loop to post to, and `done` is dropped.
  if (engine && done) engine->loop().post([done = std::move(done)] { done(fail(std::string(window_closed))); });
}

// Unlike `send`, this drops the command without telling `done` when the window is not open.
void PageWindow::send_to_browser(std::string_view method, Json params, Connection::ReplyHandler done) {
  const auto engine = engine_.lock();
  if (engine && open_) engine->connection().send(browser_session, method, std::move(params), std::move(done));
}

namespace {

// Reads the answer of "Runtime.evaluate" for `done`.
Connection::ReplyHandler evaluation_reply(std::weak_ptr<PageWindow> weak, std::function<void(EvalResult)> done) {
  return [weak = std::move(weak), done = std::move(done)](Reply reply) {
    if (!done) return;
    const auto window = weak.lock();
    // The window may close while the answer is on its way, which reads as `channel`; a command
    // that the browser refused reads as `callback`.
    if (!window || !window->is_open()) return done(fail(EvalError::channel));
    if (!reply) return done(fail(EvalError::callback));
    // A throw, undefined and values without a JSON form all read as null, as the page's JSON.stringify has it.
    const Json& value = member(member(*reply, "result"), "value");
    // The script "1+1" gives the text "2", while a thrown error gives "null" even if the answer
    // holds a result.
    const bool has_value = member(*reply, "exceptionDetails").is_null() && member(*reply, "result").contains("value");
    done(has_value ? to_json_text(value) : std::string("null"));
  };
}

// `returnByValue` asks for the result as JSON and not as a handle to an object that stays in the
// page.
Json evaluation_params(std::string script) { return {{"expression", std::move(script)}, {"returnByValue", true}}; }

}  // namespace

void PageWindow::evaluate(std::string script, std::function<void(EvalResult)> done) {
  const auto engine = engine_.lock();
  if (!engine || !open_) {
    if (engine && done) engine->loop().post([done = std::move(done)] { done(fail(EvalError::channel)); });
    return;
  }
  send("Runtime.evaluate", evaluation_params(std::move(script)), evaluation_reply(weak_from_this(), std::move(done)));
}

// A closed window is told through the return value, and `done` is not called; `evaluate` posts the
// failure to `done` instead.
Result<> PageWindow::try_evaluate(std::string script, std::function<void(EvalResult)> done) {
  const auto engine = engine_.lock();
  if (!engine || !open_) return fail(std::string(window_closed));
  return engine->connection().try_send(session_, "Runtime.evaluate", evaluation_params(std::move(script)),
                                       evaluation_reply(weak_from_this(), std::move(done)));
}

void PageWindow::send_mouse(MouseEvent event, Point point, std::function<void(bool)> done) {
  // Indexed by the event's value, so the order has to follow MouseEvent.
  constexpr std::array types{"mouseMoved", "mousePressed", "mouseReleased"};
  const bool moved = event == MouseEvent::moved;
  send("Input.dispatchMouseEvent",
       {{"type", types[static_cast<std::size_t>(event)]},
        {"x", coordinate(point.x)},
        {"y", coordinate(point.y)},
        {"button", moved ? "none" : "left"},
        {"buttons", event == MouseEvent::pressed ? 1 : 0},
        {"clickCount", moved ? 0 : 1},
        {"pointerType", "mouse"}},
       [done = std::move(done)](Reply reply) {
         if (done) done(reply.has_value());
       });
}

// Success means only that the command was sent. How the load ends is told later through
// `on_navigation_completed`.
Result<> PageWindow::navigate(const Url& target) {
  if (!open_) return fail(window_closed);
  send("Page.navigate", {{"url", target.text()}});
  return {};
}

Result<> PageWindow::reload() {
  if (!open_) return fail(window_closed);
  send("Page.reload", {});
  return {};
}

void PageWindow::close() {
  const auto engine = engine_.lock();
  if (!engine || closed_ || target_id_.empty()) return;
  // The first call with listeners lets them speak before the target is closed; a second call, or
  // one with no listeners, closes it without waiting.
  if (std::exchange(close_requested_, true) || on_close_requested.empty()) return close_target();
  on_close_requested.notify();
  on_close_requested.clear();
  // The page answers a command only after those sent before it, so once it answers this one it has taken what the
  // listeners sent. A page that hangs is closed after a short wait all the same.
  const auto closed = std::make_shared<bool>(false);
  const auto go = [weak = weak_from_this(), closed] {
    if (std::exchange(*closed, true)) return;
    if (const auto window = weak.lock()) window->close_target();
  };
  send("Runtime.evaluate", {{"expression", "0"}}, [go](const Reply&) { go(); });
  engine->loop().start_timer(engine->loop().now() + close_flush_limit, go);
}

// Only asks the browser to close the page; the window counts as closed once `mark_closed` runs.
void PageWindow::close_target() {
  const auto engine = engine_.lock();
  if (!engine || closed_ || target_id_.empty()) return;
  engine->connection().send(browser_session, "Target.closeTarget", {{"targetId", target_id_}});
}

void PageWindow::focus() {
  // The last measure may be up to a second old, so a window minimised since then reads as normal: it is asked to be
  // normal all the same, which a normal window does not notice. A maximised one keeps its state.
  const WindowState last = geometry_ ? geometry_->state : WindowState::normal;
  if (last == WindowState::minimized || last == WindowState::normal) set_state(WindowState::normal);
  send_to_browser("Target.activateTarget", {{"targetId", target_id_}});
}

// A missing answer, a refusal by the browser and a closed window all come back as failures.
// `method` is read again after the wait, so its text must last that long; the callers here pass
// literals.
Task<Result<Json>> PageWindow::ask_browser(std::string_view method, Json params) {
  const auto engine = engine_.lock();
  if (!engine || !open_) co_return fail(std::string(window_closed));
  const std::optional<Reply> reply =
      co_await ask(engine->loop(), engine->connection(), std::string(browser_session), method, std::move(params),
                   engine->loop().now() + window_request_limit);
  if (!reply) co_return fail(fmt::format("The browser did not answer {}.", method));
  if (!*reply) co_return fail(std::move(reply->error()));
  co_return std::move(**reply);
}

// Asks for the window's state as it is now, not as last measured, so that only a minimized window is touched.
Task<Result<>> PageWindow::unminimize() {
  const Result<Json> found = co_await ask_browser("Browser.getWindowForTarget", {{"targetId", target_id_}});
  if (!found) co_return fail(found.error());
  const Json& window = member(*found, "windowId");
  // Any other state, or none given, is a success with nothing sent, so a maximized window is not
  // made normal.
  if (text_of(member(member(*found, "bounds"), "windowState")) != "minimized") co_return Result<>();
  if (!window.is_number_integer()) co_return fail("The browser did not name the window.");
  const Result<Json> restored =
      co_await ask_browser("Browser.setWindowBounds", {{"windowId", window}, {"bounds", {{"windowState", "normal"}}}});
  if (!restored) co_return fail(restored.error());
  // Corrects the last measure at once, because `focus` decides by it.
  if (geometry_) geometry_->state = WindowState::normal;
  co_return Result<>();
}

// The browser hides no window of its own: a window is shown for as long as the browser knows it.
Task<Result<>> PageWindow::show() {
  const Result<Json> found = co_await ask_browser("Browser.getWindowForTarget", {{"targetId", target_id_}});
  if (!found) co_return fail(found.error());
  co_return Result<>();
}

// Waits for the browser's answer, unlike `focus`, and leaves the window's state as it is.
Task<Result<>> PageWindow::take_focus() {
  const Result<Json> activated = co_await ask_browser("Target.activateTarget", {{"targetId", target_id_}});
  if (!activated) co_return fail(activated.error());
  co_return Result<>();
}

// Does nothing until `place` has learned the browser's number for the window.
void PageWindow::set_bounds(Json bounds) {
  if (browser_window_) send_to_browser("Browser.setWindowBounds", {{"windowId", *browser_window_}, {"bounds", bounds}});
}

void PageWindow::set_state(WindowState state) {
  set_bounds({{"windowState", state_names[static_cast<std::size_t>(state)]}});
  if (geometry_) geometry_->state = state;
}

void PageWindow::set_position(Position position) { set_bounds({{"left", position.x}, {"top", position.y}}); }

void PageWindow::set_inner_size(Size size) {
  // Each side is raised on its own: with a minimum of 400 by 300, a request for 350 by 500 becomes
  // 400 by 500.
  if (options_.minimum_inner_size) {
    size.width = std::max(size.width, options_.minimum_inner_size->width);
    size.height = std::max(size.height, options_.minimum_inner_size->height);
  }
  if (browser_window_) {
    send_to_browser("Browser.setContentsSize",
                    {{"windowId", *browser_window_}, {"width", size.width}, {"height", size.height}});
  }
}

Task<> PageWindow::place() {
  const auto engine = engine_.lock();
  if (!engine) co_return;
  const std::optional<Reply> found =
      co_await ask(engine->loop(), engine->connection(), std::string(browser_session), "Browser.getWindowForTarget",
                   {{"targetId", target_id_}}, engine->loop().now() + 5s);
  // Without a window number the page stays where the browser put it, and later changes of bounds
  // or size are dropped.
  if (!found || !*found || !member(**found, "windowId").is_number_integer()) co_return;
  // Must be set before the two calls below, which send nothing without it.
  browser_window_ = member(**found, "windowId").get<std::int64_t>();
  set_inner_size(options_.inner_size);
  if (options_.position) set_position(*options_.position);
}

// The browser answers for the window even while its page hangs; the page's own measures are used when they come in
// time, and otherwise the last ones.
Task<Result<Geometry>> PageWindow::geometry() {
  const auto engine = engine_.lock();
  if (!engine || !open_) co_return fail(window_closed);
  const Instant deadline = engine->loop().now() + geometry_limit;
  // These references stay valid across the waits because `engine` keeps the engine alive until the
  // coroutine ends.
  EventLoop& loop = engine->loop();
  Connection& connection = engine->connection();
  const std::optional<Reply> bounds_reply =
      co_await ask(loop, connection, std::string(browser_session), "Browser.getWindowForTarget",
                   {{"targetId", target_id_}}, deadline);
  if (!bounds_reply || !*bounds_reply) {
    if (geometry_) co_return *geometry_;
    co_return fail(bounds_reply ? bounds_reply->error() : "The browser did not tell the window's place.");
  }
  const std::optional<Reply> layout =
      co_await ask(loop, connection, session_, "Page.getLayoutMetrics", {}, deadline, layout_asked_);
  const std::optional<Reply> screens =
      co_await ask(loop, connection, session_, "Emulation.getScreenInfos", {}, deadline, screens_asked_);

  // Starts from the last measure, so whatever goes unanswered keeps its old value. The very first
  // one starts from the size that was asked for.
  Geometry shape = geometry_.value_or(Geometry{.inner_size = options_.inner_size});
  const Json& bounds = member(**bounds_reply, "bounds");
  shape.position = {integer_of(member(bounds, "left")), integer_of(member(bounds, "top"))};
  shape.outer_size = {integer_of(member(bounds, "width")), integer_of(member(bounds, "height"))};
  shape.state = state_named(text_of(member(bounds, "windowState")));
  if (layout && *layout) {
    const Json& viewport = member(**layout, "cssLayoutViewport");
    shape.inner_size = {integer_of(member(viewport, "clientWidth")), integer_of(member(viewport, "clientHeight"))};
    if (shape.state == WindowState::normal) {
      // The frame is what the window has around the page: 800 by 640 outside and 800 by 600 inside
      // give 0 by 40. It is learned only in the normal state, the only one it is used for.
      frame_ = {shape.outer_size.width - shape.inner_size.width, shape.outer_size.height - shape.inner_size.height};
    }
  } else if (shape.state == WindowState::normal) {
    // With a frame of 0 by 40, an outer size of 1000 by 700 gives a page of 1000 by 660, even
    // though the page did not answer.
    shape.inner_size = {shape.outer_size.width - frame_.width, shape.outer_size.height - frame_.height};
  }
  // Gives `list` something to refer to when no answer came. It is null and no array, so the search
  // is skipped and the last work area stays.
  static const Json no_screens;
  if (const Json& list = screens && *screens ? member(**screens, "screenInfos") : no_screens; list.is_array()) {
    const Position middle{shape.position.x + shape.outer_size.width / 2,
                          shape.position.y + shape.outer_size.height / 2};
    const auto holds_middle = [&](const Json& screen) {
      const int left = integer_of(member(screen, "left"));
      const int top = integer_of(member(screen, "top"));
      // The right and bottom edges are left out: with screens from 0 to 1920 and from 1920 to
      // 3840, a middle at 1920 lies on the second only.
      return middle.x >= left && middle.x < left + integer_of(member(screen, "width")) && middle.y >= top &&
             middle.y < top + integer_of(member(screen, "height"));
    };
    const Json* chosen = nullptr;
    for (const Json& screen : list) {
      // The first screen is taken as a fallback for a window whose middle is on no screen, and
      // gives way to the one that holds it.
      if (chosen == nullptr || holds_middle(screen)) chosen = &screen;
      if (holds_middle(screen)) break;
    }
    if (chosen != nullptr) {
      shape.work_area_position = {integer_of(member(*chosen, "availLeft")), integer_of(member(*chosen, "availTop"))};
      shape.work_area_size = {integer_of(member(*chosen, "availWidth")), integer_of(member(*chosen, "availHeight"))};
    }
  }
  geometry_ = shape;
  co_return shape;
}

// The browser has no minimum size of its own: a window made smaller is brought back within a second.
Task<> PageWindow::watch_geometry() {
  const Result<Geometry> shape = co_await geometry();
  if (!shape || !options_.minimum_inner_size || shape->state != WindowState::normal) co_return;
  const Size minimum = *options_.minimum_inner_size;
  if (shape->inner_size.width < minimum.width || shape->inner_size.height < minimum.height) {
    // Passes the measured size as it is, since `set_inner_size` raises the side that is too small.
    set_inner_size(shape->inner_size);
  }
}

void PageWindow::handle_event(const std::string& method, const Json& params) {
  const bool in_top_frame = text_of(member(params, "frameId")) == target_id_;
  const bool is_document = text_of(member(params, "type")) == "Document";
  if (method == "Network.requestWillBeSent" && is_document && in_top_frame) {
    const Json& request = member(params, "request");
    // The browser gives the fragment apart from the request's address, so the two are joined again
    // here.
    const std::optional<Url> address =
        Url::parse(text_of(member(request, "url")) + text_of(member(request, "urlFragment")));
    if (address && address->origin() == own_origin && address->path == first_page_path) return;
    // Requests end with a success or a failure; a page whose requests neither finish nor fail cannot grow this.
    if (navigation_requests_.size() >= max_open_navigations) navigation_requests_.clear();
    // A redirect comes as another request with the same id, so the entry is overwritten and a
    // failure names the latest address.
    navigation_requests_[text_of(member(params, "requestId"))] = address;
    // Forgets the previous page's status, so a load that has no HTTP response reports 0.
    http_status_ = 0;
  } else if (method == "Network.responseReceived" && is_document && in_top_frame) {
    http_status_ = integer_of(member(member(params, "response"), "status"));
  } else if (method == "Network.loadingFinished") {
    navigation_requests_.erase(text_of(member(params, "requestId")));
  } else if (method == "Network.loadingFailed") {
    const auto found = navigation_requests_.find(text_of(member(params, "requestId")));
    // Only documents of the top frame are in the map, so a failed image or script ends here. So
    // does a navigation that `refuse_navigation` has already reported.
    if (found == navigation_requests_.end()) return;
    NavigationOutcome outcome{.url = found->second,
                              .error = member(params, "canceled") == Json(true)
                                           ? NavigationError::cancelled
                                           : navigation_error_of(text_of(member(params, "errorText")))};
    // Erased before the listeners run, as they may start a new navigation; the outcome already
    // holds its own copy of the address.
    navigation_requests_.erase(found);
    complete_navigation(std::move(outcome));
  } else if (method == "Page.frameNavigated") {
    const Json& frame = member(params, "frame");
    // A frame with a parent is embedded in the page and does not change the window's address.
    if (!member(frame, "parentId").is_null()) return;
    const std::string unreachable = text_of(member(frame, "unreachableUrl"));
    const std::string address = text_of(member(frame, "url"));
    showing_error_page_ = !unreachable.empty() || address.starts_with("chrome-error:");
    // On an error page the window keeps the address that could not be reached, not that of the
    // error page.
    url_ = Url::parse(unreachable.empty() ? address + text_of(member(frame, "urlFragment")) : unreachable);
  } else if (method == "Page.navigatedWithinDocument" && in_top_frame) {
    url_ = Url::parse(text_of(member(params, "url")));
  } else if (method == "Page.loadEventFired" && !showing_error_page_) {
    complete_navigation({.url = url_,
                         .error = http_status_ >= 400 ? std::optional(NavigationError::unknown) : std::nullopt,
                         .http_status = http_status_});
    if (role_ == WindowRole::menu) show_menu();
  }
}

void PageWindow::refuse_navigation(const std::string& request, const Url& target) {
  // Taken out first, so the browser's own failure event for this request does not report it a
  // second time.
  navigation_requests_.erase(request);
  complete_navigation({.url = target, .error = NavigationError::cancelled});
}

void PageWindow::complete_navigation(NavigationOutcome outcome) { on_navigation_completed.notify(outcome); }

void PageWindow::show_menu() {
  const std::shared_ptr<PageWindow> owner = menu_owner_.lock();
  if (!owner || !owner->options_.menu) return;
  // JSON is also a valid script expression, so labels arrive quoted and escaped. The `?.` makes
  // the call do nothing in a page that has not defined the function yet; the load event of a menu
  // page shows the menu again.
  evaluate("globalThis.__quorvaneMenuShow?.(" + to_json_text(menu_items(*owner->options_.menu)) + ")", {});
}

void PageWindow::press_menu_item(std::string_view id) {
  const std::shared_ptr<PageWindow> owner = menu_owner_.lock();
  if (!owner || !owner->open_ || !owner->options_.menu) return;
  Menu& menu = *owner->options_.menu;
  const auto item = std::ranges::find(menu.items, id, &MenuItem::id);
  if (item == menu.items.end()) return;
  if (item->checked) item->checked = !*item->checked;
  // A copy, taken after the check mark was turned, because `on_pressed` may change the menu's
  // items and leave `item` pointing at nothing.
  const MenuItem pressed = *item;
  show_menu();
  if (menu.on_pressed) menu.on_pressed(pressed);
}

// Called on the window that owns the menu, not on the one that shows it. It does not run
// `on_pressed`, and an item without a check mark is not given one.
void PageWindow::set_menu_item_checked(std::string_view id, bool checked) {
  if (!options_.menu) return;
  const auto item = std::ranges::find(options_.menu->items, id, &MenuItem::id);
  if (item == options_.menu->items.end() || !item->checked) return;
  item->checked = checked;
  if (menu_window_) menu_window_->show_menu();
}

void PageWindow::mark_closed(std::optional<ProcessFailure> failure) {
  // Later calls do nothing, so the listeners hear of the end only once.
  if (std::exchange(closed_, true)) return;
  // Set before any listener runs, so a listener that uses the window finds it closed.
  open_ = false;
  if (const auto engine = engine_.lock()) engine->forget_window(*this);
  if (menu_window_) menu_window_->close();
  // The failure is told before the close, so a listener to `on_closed` can already know why the
  // window ended.
  if (failure) on_process_failed.notify(*failure);
  on_closed.notify();
  // Dropping the listeners also releases whatever they hold, which could otherwise keep this
  // window alive.
  on_closed.clear();
  on_process_failed.clear();
  on_navigation_completed.clear();
}

}  // namespace quorvane::devtools
