#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/async.h"
#include "base/event_loop.h"
#include "webview/browser.h"
#include "webview/devtools/connection.h"
#include "webview/webview.h"

namespace quorvane::devtools {

class Engine;

// The text of a JSON string, and empty for anything else.
inline std::string text_of(const Json& value) { return std::string(as_text(value).value_or("")); }

// Calls of one window's pages that wait for their answer. Past this a call is refused at once.
inline constexpr std::size_t max_unanswered_calls = 512;
// A call's text as the page hands it over.
inline constexpr std::size_t max_call_bytes = std::size_t{1} << 20U;
// Messages of one channel that the page has not yet taken, and the largest one.
inline constexpr std::size_t max_undelivered_messages = 1024;
inline constexpr std::size_t max_channel_message_bytes = std::size_t{8} << 20U;

// The name under which the page interface reaches the layer, and the command of a menu's own window.
inline constexpr std::string_view binding_name = "__quorvaneInvoke";
inline constexpr std::string_view menu_pressed_command = "menu_item_pressed";
// Where a new window starts, with its token after "#". Its request is refused, so the window waits on an empty page
// until its first navigation.
inline constexpr std::string_view first_page_path = "/__quorvane/window";
// The page that the browser opens as it starts.
inline constexpr std::string_view startup_page_address = "data:text/html,";
// Paths of the own origin that the layer serves itself, to its menu windows only.
inline constexpr std::string_view menu_page_path = "/__quorvane/menu";
inline constexpr std::string_view menu_script_path = "/__quorvane/menu.js";

enum class WindowRole { labelled, menu };

// One window: a page target in a browser window of its own.
class PageWindow final : public Window, public std::enable_shared_from_this<PageWindow> {
 public:
  PageWindow(std::weak_ptr<Engine> engine, WindowOptions options, WindowRole role, std::string token);

  const std::string& label() const override { return options_.label; }
  bool is_open() const override { return open_; }
  std::optional<Url> url() const override { return url_; }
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
  void set_state(WindowState state) override;
  void set_position(Position position) override;
  void set_inner_size(Size size) override;
  Task<Result<Geometry>> geometry() override;
  std::optional<Geometry> last_geometry() const override { return geometry_; }
  void set_menu_item_checked(std::string_view id, bool checked) override;

  const WindowOptions& options() const { return options_; }
  WindowRole role() const { return role_; }
  const std::string& token() const { return token_; }
  // Where the window starts.
  std::string first_address() const;
  const std::string& target_id() const { return target_id_; }
  const std::string& session() const { return session_; }

  // The engine's side.
  void attach(std::string target_id, std::string session);
  void set_menu_window(std::shared_ptr<PageWindow> menu) { menu_window_ = std::move(menu); }
  std::shared_ptr<PageWindow> menu_window() const { return menu_window_; }
  void set_menu_owner(std::weak_ptr<PageWindow> owner) { menu_owner_ = std::move(owner); }
  // Sizes and places a new window as its options ask, and learns its window in the browser.
  Task<> place();
  // Keeps the latest geometry and the minimum size.
  Task<> watch_geometry();
  void handle_event(const std::string& method, const Json& params);
  void refuse_navigation(const std::string& request, const Url& target);
  void press_menu_item(std::string_view id);
  void show_menu();
  // Once; `failure` is given when the browser went with it.
  void mark_closed(std::optional<ProcessFailure> failure);
  std::size_t& unanswered_calls() { return unanswered_calls_; }

 private:
  void close_target();
  void send(std::string_view method, Json params, Connection::ReplyHandler done = {});
  void send_to_browser(std::string_view method, Json params, Connection::ReplyHandler done = {});
  // The browser's answer to one question about this window, within `window_request_limit`.
  Task<Result<Json>> ask_browser(std::string_view method, Json params);
  void set_bounds(Json bounds);
  void complete_navigation(NavigationOutcome outcome);

  std::weak_ptr<Engine> engine_;
  WindowOptions options_;
  WindowRole role_;
  std::string token_;
  std::string target_id_;
  std::string session_;
  bool open_ = false;
  bool closed_ = false;
  bool close_requested_ = false;
  std::optional<std::int64_t> browser_window_;
  std::optional<Url> url_;
  std::optional<Geometry> geometry_;
  // The outer size less the inner one, as last measured.
  Size frame_;
  // Requests for documents of the top frame that have not finished, with their addresses.
  std::map<std::string, std::optional<Url>> navigation_requests_;
  // Questions to the page that it has not answered, which are not asked again until it does.
  std::shared_ptr<bool> layout_asked_ = std::make_shared<bool>(false);
  std::shared_ptr<bool> screens_asked_ = std::make_shared<bool>(false);
  int http_status_ = 0;
  bool showing_error_page_ = false;
  std::shared_ptr<PageWindow> menu_window_;
  std::weak_ptr<PageWindow> menu_owner_;
  std::size_t unanswered_calls_ = 0;
};

// What one attached session shows: the top page of a window, or a frame of it in another process.
struct SessionInfo {
  std::weak_ptr<PageWindow> window;
  bool is_page = true;
};

// A document's main world, as the browser described it when it was made.
struct ContextInfo {
  std::string origin;
  std::string frame_id;
};

// The browser and its windows. Windows and callbacks hold it weakly, so it can go while they remain.
class Engine final : public std::enable_shared_from_this<Engine> {
 public:
  Engine(EventLoop& loop, BrowserOptions options, WebviewServices services, ProcessStarter start_process);

  EventLoop& loop() { return loop_; }
  Connection& connection() { return connection_; }
  const WebviewServices& services() const { return services_; }

  // Starts the browser and waits for its first answer.
  Task<Result<>> start();

  Task<Result<std::shared_ptr<Window>>> open_window(WindowOptions options, WindowRole role);
  std::shared_ptr<Window> find_window(std::string_view label) const;
  const std::string& version() const { return version_; }
  Task<Result<std::vector<ProcessId>>> process_ids();
  void shut_down();
  // Ends the browser at once, without a word to it.
  void kill();

  // Called once, after the browser has gone and every window has closed.
  std::function<void()> on_exited;

  // For windows and channels.
  bool context_alive(const std::string& session, std::int64_t context) const;
  void forget_window(const PageWindow& window);
  // Hands a message to the page interface of one document.
  void deliver(const std::string& session, std::int64_t context, const Json& message,
               std::function<void(bool)> delivered = {});
  // The same for a message already written as JSON text.
  void deliver_text(const std::string& session, std::int64_t context, std::string_view message,
                    std::function<void(bool)> delivered = {});

 private:
  struct Opening {
    std::shared_ptr<PageWindow> window;
    Promise<Result<>> attached;
  };

  void write(std::string_view bytes);
  Result<> launch();
  void launch_app_window(const PageWindow& window, Promise<Result<>> attached);
  void create_target(const PageWindow& window, Promise<Result<>> attached);
  // Gives the window the page that the browser opened as it started, once; false when there is none.
  bool adopt_startup_page(const std::shared_ptr<PageWindow>& window, Promise<Result<>> attached);
  void handle_event(const std::string& session, const std::string& method, const Json& params);
  void attach_page(const Json& params);
  void attach_frame(const std::string& parent, const Json& params);
  void set_up_session(const std::string& session, const std::shared_ptr<PageWindow>& window, bool is_page,
                      std::function<void(Result<>)> done);
  void detach(const std::string& session);
  void handle_binding_call(const std::string& session, const Json& params);
  void dispatch(const std::shared_ptr<PageWindow>& window, CommandCall call);
  void answer_window_command(const std::shared_ptr<PageWindow>& window, CommandCall call);
  void handle_request(const std::string& session, const Json& params);
  // Makes the files that a page of the own origin names ready on the pool for blocking work, while the window and
  // its page start, so that their first requests are answered without decoding them then.
  void prepare_named_files(const Url& page);
  void serve(const std::string& session, const std::string& request, const std::shared_ptr<PageWindow>& window,
             const Url& url);
  void handle_exit(ExitCode code);
  void finish();

  EventLoop& loop_;
  BrowserOptions options_;
  WebviewServices services_;
  ProcessStarter start_process_;
  std::unique_ptr<PipedProcess> process_;
  std::vector<std::unique_ptr<PipedProcess>> handovers_;
  Connection connection_;
  std::string version_;
  bool headless_ = false;
  bool app_windows_refused_ = false;
  std::optional<ExitCode> exit_code_;
  Promise<> exited_;
  bool shutting_down_ = false;
  bool finished_ = false;
  std::uint64_t windows_made_ = 0;
  // The empty page that the browser opens as it starts, so that the first window need not wait for a page of its own,
  // held until that window takes it. Only a page that attaches before any window was asked for is taken for it.
  struct StartupPage {
    std::string target_id;
    std::string session;
  };
  std::optional<StartupPage> startup_page_;
  // Files made ready by `prepare_named_files`, by path, each given once; the rest are dropped after a while.
  struct PreparedFile {
    std::string content_type;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string base64_body;
  };
  std::map<std::string, PreparedFile, std::less<>> prepared_;

  std::map<std::string, std::shared_ptr<PageWindow>, std::less<>> windows_;
  std::vector<Opening> opening_;
  std::map<std::string, SessionInfo, std::less<>> sessions_;
  std::map<std::pair<std::string, std::int64_t>, ContextInfo> contexts_;
};

}  // namespace quorvane::devtools
