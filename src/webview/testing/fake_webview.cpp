#include "webview/testing/fake_webview.h"

#include "base/panic.h"

namespace quorvane {
namespace {

constexpr std::string_view window_closed = "The window is closed.";

}  // namespace

FakeWindow::FakeWindow(EventLoop& loop, WindowOptions opened_with)
    : options(std::move(opened_with)),
      shape{.position = options.position.value_or(Position{}),
            .outer_size = options.inner_size,
            .inner_size = options.inner_size,
            .work_area_size = {1920, 1040}},
      loop_(loop) {}

void FakeWindow::evaluate(std::string script, std::function<void(EvalResult)> done) {
  if (open_) scripts.push_back(script);
  const std::optional<EvalResult> result = open_ ? page(script) : EvalResult(fail(EvalError::channel));
  if (!done) return;
  if (result) {
    loop_.post([done, result] { done(*result); });
  } else {
    unanswered_.push_back(std::move(done));
  }
}

Result<> FakeWindow::try_evaluate(std::string script, std::function<void(EvalResult)> done) {
  if (!open_) return fail(std::string(window_closed));
  if (hand_over_refusal) return fail(*hand_over_refusal);
  evaluate(std::move(script), std::move(done));
  return {};
}

void FakeWindow::send_mouse(MouseEvent event, Point point, std::function<void(bool)> done) {
  if (open_) mouse_events.emplace_back(event, point);
  const std::optional<bool> confirmed = open_ ? mouse(event, point) : false;
  if (confirmed) loop_.post([done, confirmed] { done(*confirmed); });
}

Result<> FakeWindow::navigate(const Url& target) {
  if (!open_) return fail(window_closed);
  loop_.post([self = shared_from_this(), target] {
    if (!self->open_ || (self->options.allow_navigation && !self->options.allow_navigation(target))) return;
    self->address = target;
    self->on_navigation_completed.notify({.url = target, .http_status = 200});
  });
  return {};
}

Result<> FakeWindow::reload() {
  ++reloads;
  return navigate(address.value_or(options.url));
}

void FakeWindow::close() {
  if (open_ && !std::exchange(close_requested_, true)) {
    on_close_requested.notify();
    on_close_requested.clear();
  }
  vanish();
}

void FakeWindow::vanish() {
  loop_.post([self = shared_from_this()] {
    if (!std::exchange(self->open_, false)) return;
    self->answer_late(fail(EvalError::channel));
    self->on_closed.notify();
    self->on_closed.clear();
    self->on_process_failed.clear();
    self->on_navigation_completed.clear();
  });
}

void FakeWindow::focus() {
  ++focuses;
  if (shape.state == WindowState::minimized) shape.state = WindowState::normal;
}

Task<Result<>> FakeWindow::unminimize() {
  requests.emplace_back("unminimize");
  if (!open_ || refused_requests.contains("unminimize")) co_return fail("refused");
  if (shape.state == WindowState::minimized) shape.state = WindowState::normal;
  co_return Result<>();
}

Task<Result<>> FakeWindow::show() {
  requests.emplace_back("show");
  if (!open_ || refused_requests.contains("show")) co_return fail("refused");
  co_return Result<>();
}

Task<Result<>> FakeWindow::take_focus() {
  requests.emplace_back("focus");
  if (!open_ || refused_requests.contains("focus")) co_return fail("refused");
  co_return Result<>();
}

Task<Result<Geometry>> FakeWindow::geometry() {
  if (!open_) co_return fail(window_closed);
  co_return shape;
}

MenuItem& FakeWindow::menu_item(std::string_view id) {
  auto& items = options.menu.value().items;
  const auto found = std::ranges::find(items, id, &MenuItem::id);
  invariant(found != items.end(), "no such menu item");
  return *found;
}

void FakeWindow::press_menu_item(std::string_view id) {
  MenuItem& item = menu_item(id);
  if (item.checked) item.checked = !*item.checked;
  options.menu->on_pressed(MenuItem(item));
}

void FakeWindow::answer_late(const EvalResult& result) {
  for (const auto& done : std::exchange(unanswered_, {})) done(result);
}

Task<Result<std::shared_ptr<Window>>> FakeWebview::open_window(WindowOptions options) {
  if (open_failure) co_return fail(*open_failure);
  if (window(options.label)) co_return fail("A window with this label is already open.");
  const auto opened = std::make_shared<FakeWindow>(loop_, std::move(options));
  windows_[opened->label()] = opened;
  opened->navigate(opened->options.url);
  co_return opened;
}

std::shared_ptr<FakeWindow> FakeWebview::add_window(std::string_view label, std::string_view url) {
  const WindowOptions options{.label = std::string(label), .url = Url::parse(url).value(), .inner_size = {1440, 960}};
  const auto added = std::make_shared<FakeWindow>(loop_, options);
  added->address = options.url;
  return windows_[options.label] = added;
}

std::shared_ptr<FakeWindow> FakeWebview::window(std::string_view label) const {
  const auto found = windows_.find(label);
  return found != windows_.end() && found->second->is_open() ? found->second : nullptr;
}

void FakeWebview::shut_down() { end(); }

void FakeWebview::end() {
  if (std::exchange(ended_, true)) return;
  for (const auto& [label, opened] : windows_) opened->vanish();
  loop_.post([this] { on_exited.notify(); });
}

std::shared_ptr<std::optional<Result<Json>>> FakeWebview::call(
    std::string_view label, std::string origin, std::string name, Json arguments,
    std::map<std::string, std::shared_ptr<FakeChannel>, std::less<>> channels) {
  auto answer = std::make_shared<std::optional<Result<Json>>>();
  const Caller caller{.window_label = std::string(label), .origin = std::move(origin)};
  const auto reply = [answer](Result<Json> outcome) { *answer = std::move(outcome); };
  if (!is_granted(services.grants, name, caller)) {
    reply(fail(command_error::not_allowed));
    return answer;
  }
  CommandCall call(std::move(name), std::move(arguments), caller, window(label), reply,
                   [channels = std::move(channels)](std::string_view key) -> std::shared_ptr<Channel> {
                     const auto found = channels.find(key);
                     return found == channels.end() ? nullptr : found->second;
                   });
  if (!services.on_command || !services.on_command(call)) call.reply(fail(command_error::not_found));
  return answer;
}

}  // namespace quorvane
