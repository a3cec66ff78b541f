/*
 * Starts the browser engine and wraps it as the Webview that the program holds. The wrapper
 * forwards its calls to a shared engine and passes the engine's exit on to its own listeners. It
 * is created only after the engine has started.
 */
#include "webview/browser.h"

#include "webview/devtools/engine.h"

namespace quorvane {
namespace {

// The browser as the program sees it. Destroying it ends the browser at once.
class DevtoolsWebview final : public Webview {
 public:
  explicit DevtoolsWebview(std::shared_ptr<devtools::Engine> engine) : engine_(std::move(engine)) {
    // The callback holds a bare pointer to this object, so the destructor must clear it.
    engine_->on_exited = [this] { on_exited.notify(); };
  }

  ~DevtoolsWebview() override {
    // Cleared before the kill, so an exit reported from then on cannot reach an object being
    // destroyed.
    engine_->on_exited = {};
    engine_->kill();
  }

  Task<Result<std::shared_ptr<Window>>> open_window(WindowOptions options) override {
    return engine_->open_window(std::move(options), devtools::WindowRole::labelled);
  }
  std::shared_ptr<Window> find_window(std::string_view label) const override { return engine_->find_window(label); }
  std::string browser_version() const override { return engine_->version(); }
  Task<Result<std::vector<ProcessId>>> process_ids() override { return engine_->process_ids(); }
  void shut_down() override { engine_->shut_down(); }

 private:
  std::shared_ptr<devtools::Engine> engine_;
};

}  // namespace

Task<Result<std::unique_ptr<Webview>>> start_browser(EventLoop& loop, ProcessStarter start_process,
                                                     BrowserOptions options, WebviewServices services) {
  const auto engine =
      std::make_shared<devtools::Engine>(loop, std::move(options), std::move(services), std::move(start_process));
  if (const Result<> started = co_await engine->start(); !started) {
    engine->kill();
    co_return fail(started.error());
  }
  co_return std::make_unique<DevtoolsWebview>(engine);
}

}  // namespace quorvane
