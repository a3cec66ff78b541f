#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "main/application.h"
#include "main/exit.h"
#include "webview/webview.h"

namespace quorvane {

// The running application: its managed states, its browser and the way it ends. Lives as long as the event loop.
class AppRuntime {
 public:
  // `stop_loop` ends the event loop once the final steps are done.
  AppRuntime(EventLoop& loop, std::function<void()> stop_loop);

  AppRuntime(const AppRuntime&) = delete;
  AppRuntime& operator=(const AppRuntime&) = delete;

  // The exit request: the shutdown steps, then, once only, the final steps, the browser's end and the loop's.
  void request_exit(int code);
  // Its close or its end makes the application end with 0.
  void watch_main_window(Window& window);
  // The browser's end, however it comes, makes the application end with 0, without waiting for the browser again.
  void watch_browser();
  // The code to leave with, once the application has begun to end.
  std::optional<int> exit_code() const { return exit_code_; }

  Application app;
  ExitSteps exit_steps;
  std::unique_ptr<Webview> webview;

 private:
  Task<> finish();

  std::function<void()> stop_loop_;
  std::optional<int> exit_code_;
  bool browser_ended_ = false;
};

}  // namespace quorvane
