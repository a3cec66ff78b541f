#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/event_loop.h"
#include "base/json.h"
#include "base/result.h"
#include "evolution/input/demo_input.h"
#include "live/live_manager.h"
#include "webview/webview.h"

namespace quorvane {

namespace vendor_error {
inline constexpr std::string_view invalid_url = "invalid_url";
inline constexpr std::string_view open_failed = "live_open_failed";
inline constexpr std::string_view open_busy = "live_open_busy";
}  // namespace vendor_error

// Why the vendor window closed, as the interface hears it.
namespace vendor_close_reason {
inline constexpr std::string_view requested = "requested";
inline constexpr std::string_view window_closed = "window_closed";
inline constexpr std::string_view open_failed = "open_failed";
}  // namespace vendor_close_reason

// What the window's owners do when it opens, navigates and closes. Any of them may be empty.
struct VendorHooks {
  std::function<void(const std::shared_ptr<Window>&)> on_opened;
  // With the stuck-page watch generation of the accepted navigation.
  std::function<void(const std::shared_ptr<Window>&, std::uint64_t watch_generation)> on_navigated;
  std::function<void()> stop_video_streams;
  // Loads the site's lobby beside the game.
  std::function<void(const std::string& site_address)> start_lobby;
  std::function<void(std::string_view why)> close_lobby;
  // Queues one host report {kind, message, count 1, context}, such as a refused navigation's.
  std::function<void(std::string_view kind, std::string_view message, OrderedJson context)> report;
  // Asked once, at the first opening of the run that builds a window: the remembered room to open instead.
  std::function<std::optional<Url>(const Url& given)> resume_target;
};

// The "live-vendor" window: the vendor's game page with the program's page scripts in every frame. Its menu shows the
// operator's two demo switches, which `DemoInput` holds. Used on the loop.
class VendorWindow {
 public:
  static constexpr std::size_t address_max_bytes = 2048;
  static constexpr Size default_inner_size{1280, 800};
  static constexpr Size minimum_inner_size{960, 640};

  VendorWindow(EventLoop& loop, Webview& webview, LiveManager& live, DemoInput& demo, VendorHooks hooks = {});
  VendorWindow(const VendorWindow&) = delete;
  VendorWindow& operator=(const VendorWindow&) = delete;

  // Opens the window on `address`, or sends the open one there, and makes `channel` the interface's live channel.
  // Succeeds once the page is on its way; fails with `vendor_error::invalid_url` before touching anything, or with
  // `vendor_error::open_failed` when no window could be built.
  Task<Result<>> open(const Json& address, std::shared_ptr<Channel> channel);
  // Opens a new window at `target` for a recovery, keeping the operator's site as it was. Fails while a window is
  // open, or with `vendor_error::open_failed`.
  Task<Result<>> reopen(const Url& target);
  void close();
  // Brings the window forward; false when there is none.
  bool focus();
  // {armed, why, page} as the page answers it, or null when it does not.
  Task<Json> reenter();
  // {moved, why, page}: moves the second vendor's game to the room `idx`, or says why not; null when the page does
  // not answer.
  Task<Json> speed_enter(const Json& idx);

  std::shared_ptr<Window> window() const { return window_; }

 private:
  WindowOptions window_options(const Url& address, bool with_saved_geometry);
  Task<Result<std::shared_ptr<Window>>> build_window(const Url& address);
  // Builds the window and hands it to its owners; the interface hears "closed" when that fails.
  Task<Result<>> open_new(const Url& address);
  void remember_site(const Url& address);
  bool allow_navigation(const Url& target);
  void on_new_window_refused(const Url& target);
  void on_window_closed(const std::shared_ptr<Window>& closed);
  void on_menu_item(const MenuItem& item);

  EventLoop& loop_;
  Webview& webview_;
  LiveManager& live_;
  DemoInput& demo_;
  VendorHooks hooks_;
  std::shared_ptr<Window> window_;
  bool opening_ = false;
  bool resume_decided_ = false;
  std::optional<std::string> close_reason_;
};

// Reads a reply of the page's re-enter and speed-room functions: an object of a boolean and two tokens, 256 bytes at
// most. Null for anything else.
Json read_page_move_reply(const EvalResult& reply, std::string_view flag);

}  // namespace quorvane
