#pragma once

#include <map>
#include <set>

#include "base/event_loop.h"
#include "webview/browser.h"
#include "webview/channel.h"
#include "webview/webview.h"

namespace quorvane {

class FakeChannel final : public Channel {
 public:
  bool send(const Json& message) override {
    if (!connected || refusing) return false;
    messages.push_back(message);
    return true;
  }
  bool is_open() const override { return connected; }

  std::vector<Json> messages;
  // False once the document that listens has gone.
  bool connected = true;
  // A document that still lives but takes no more messages.
  bool refusing = false;
};

// A window whose page is played by the test.
class FakeWindow final : public Window, public std::enable_shared_from_this<FakeWindow> {
 public:
  FakeWindow(EventLoop& loop, WindowOptions opened_with);

  const std::string& label() const override { return options.label; }
  bool is_open() const override { return open_; }
  std::optional<Url> url() const override { return address; }
  void evaluate(std::string script, std::function<void(EvalResult)> done) override;
  Result<> try_evaluate(std::string script, std::function<void(EvalResult)> done) override;
  void send_mouse(MouseEvent event, Point point, std::function<void(bool)> done) override;
  Result<> navigate(const Url& target) override;
  Result<> reload() override;
  void close() override;
  void focus() override;
  Task<Result<>> unminimize() override;
  Task<Result<>> show() override;
  Task<Result<>> take_focus() override;
  void set_state(WindowState state) override { shape.state = state; }
  void set_position(Position position) override { shape.position = position; }
  void set_inner_size(Size size) override { shape.inner_size = size; }
  Task<Result<Geometry>> geometry() override;
  std::optional<Geometry> last_geometry() const override { return shape; }
  void set_menu_item_checked(std::string_view id, bool checked) override { menu_item(id).checked = checked; }

  MenuItem& menu_item(std::string_view id);
  void press_menu_item(std::string_view id);
  // Goes without being asked to, as a window that the user closes with the system's title bar does.
  void vanish();
  // Completes every evaluation that was left unanswered.
  void answer_late(const EvalResult& result);

  // The page's answer to a script; giving nothing leaves it unanswered, as a page that hangs does.
  std::function<std::optional<EvalResult>(const std::string& script)> page = [](const std::string&) { return "null"; };
  // While set, `try_evaluate` refuses every script with this text, as a layer that takes no more commands does.
  std::optional<std::string> hand_over_refusal;
  // Whether the browser confirms an event; giving nothing leaves it unanswered.
  std::function<std::optional<bool>(MouseEvent, Point)> mouse = [](MouseEvent, Point) { return true; };

  WindowOptions options;
  std::optional<Url> address;
  Geometry shape;
  std::vector<std::string> scripts;
  std::vector<std::pair<MouseEvent, Point>> mouse_events;
  int reloads = 0;
  int focuses = 0;
  // The window requests made, by name ("unminimize", "show", "focus"), and those that the window system refuses.
  std::vector<std::string> requests;
  std::set<std::string> refused_requests;

 private:
  EventLoop& loop_;
  bool open_ = true;
  bool close_requested_ = false;
  std::vector<std::function<void(EvalResult)>> unanswered_;
};

class FakeWebview final : public Webview {
 public:
  explicit FakeWebview(EventLoop& loop) : loop_(loop) {}

  Task<Result<std::shared_ptr<Window>>> open_window(WindowOptions options) override;
  std::shared_ptr<Window> find_window(std::string_view label) const override { return window(label); }
  std::string browser_version() const override { return "156.0.1.2"; }
  Task<Result<std::vector<ProcessId>>> process_ids() override { co_return processes; }
  void shut_down() override;
  // The browser goes by itself, as after a crash: its windows close and `on_exited` follows, once for all.
  void end();

  // A window that already shows `url`.
  std::shared_ptr<FakeWindow> add_window(std::string_view label, std::string_view url);
  // Null unless that window is open.
  std::shared_ptr<FakeWindow> window(std::string_view label) const;

  // Plays a call of a document in the window `label` at `origin`: the access table of `services` is applied as the real
  // layer applies it. The answer is filled in when it comes. Arguments named in `channels` are channels.
  std::shared_ptr<std::optional<Result<Json>>> call(
      std::string_view label, std::string origin, std::string name, Json arguments = Json::object(),
      std::map<std::string, std::shared_ptr<FakeChannel>, std::less<>> channels = {});

  WebviewServices services;
  // While set, `open_window` fails with it.
  std::optional<std::string> open_failure;
  std::vector<ProcessId> processes;

 private:
  EventLoop& loop_;
  std::map<std::string, std::shared_ptr<FakeWindow>, std::less<>> windows_;
  bool ended_ = false;
};

}  // namespace quorvane
