#include "main/runtime.h"

#include "base/async.h"

namespace quorvane {
namespace {

// How long a browser that was asked to end may take before the process leaves without it.
constexpr Duration browser_end_limit = 5s;

}  // namespace

AppRuntime::AppRuntime(EventLoop& loop, std::function<void()> stop_loop)
    : app{.loop = loop}, stop_loop_(std::move(stop_loop)) {
  app.request_exit = [this](int code) { request_exit(code); };
}

void AppRuntime::request_exit(int code) {
  on_run_event(app, exit_steps, RunEvent::exit_requested);
  if (exit_code_) return;
  exit_code_ = code;
  app.loop.spawn(finish());
}

void AppRuntime::watch_main_window(Window& window) {
  window.on_close_requested.add([this] { on_run_event(app, exit_steps, RunEvent::main_window_close_requested); });
  window.on_closed.add([this] { on_run_event(app, exit_steps, RunEvent::main_window_closed); });
}

void AppRuntime::watch_browser() {
  webview->on_exited.add([this] {
    browser_ended_ = true;
    request_exit(0);
  });
}

Task<> AppRuntime::finish() {
  on_run_event(app, exit_steps, RunEvent::exited);
  co_await run_final_steps(exit_steps);
  // A browser that has ended already would never say so again.
  if (webview && !browser_ended_) {
    const Promise<> ended(app.loop);
    webview->on_exited.add([ended] { ended.resolve(); });
    webview->shut_down();
    co_await ended.wait_for(browser_end_limit);
  }
  app.webview = nullptr;
  webview.reset();
  stop_loop_();
}

}  // namespace quorvane
