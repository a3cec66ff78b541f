#include "supervision/webview_priority.h"

#include "base/async.h"
#include "base/scope_exit.h"

namespace quorvane {
namespace {

constexpr Duration refresh_interval = 5s;
constexpr Duration log_every = 600s;

}  // namespace

void WebviewPriority::watch(const std::shared_ptr<Window>& window) {
  if (window->label() != window_label::main && window->label() != window_label::vendor) return;
  // The browser tells no change of its process set as such; a new document may run in a new renderer and a failed
  // process leaves one fewer, so either is taken as the sign to look again at once.
  window->on_navigation_completed.add([this](const NavigationOutcome&) { reapply(); });
  window->on_process_failed.add([this](ProcessFailure) { reapply(); });
  services_.loop.spawn(refresh(window));
}

void WebviewPriority::reapply() {
  if (applying_) return;
  services_.loop.spawn([](WebviewPriority& self) -> Task<> { (void)co_await self.apply(); }(*this));
}

Task<bool> WebviewPriority::apply() {
  applying_ = true;
  const ScopeExit done([this] { applying_ = false; });
  const Result<std::vector<ProcessId>> listed = co_await services_.webview.process_ids();
  if (!listed) co_return false;
  if (listed->empty()) co_return true;
  const auto processes = static_cast<std::uint32_t>(listed->size());
  std::uint32_t applied = 0;
  std::uint32_t qos = 0;
  for (std::size_t index = 0; index < std::min(listed->size(), processes_examined); ++index) {
    const ProcessId id = (*listed)[index];
    if (id == 0 || !services_.raise) continue;
    const ProcessPriority outcome = services_.raise(id);
    applied += outcome.applied ? 1 : 0;
    qos += outcome.throttling_off ? 1 : 0;
  }
  const Instant now = services_.loop.now();
  if (last_ && last_->processes == processes && last_->applied == applied && now - last_->at < log_every) {
    co_return true;
  }
  last_ = Logged{processes, applied, now};
  services_.reports.write_log("performance", {{"scope", "webview"},
                                              {"priority", "high"},
                                              {"processes", std::to_string(processes)},
                                              {"applied", std::to_string(applied)},
                                              {"qos", std::to_string(qos)}});
  co_return true;
}

Task<> WebviewPriority::refresh(std::shared_ptr<Window> window) {
  if (!co_await apply()) {
    services_.reports.write_log("performance", {{"scope", "webview"}, {"result", "api_unavailable"}});
    co_return;
  }
  const std::weak_ptr<Window> weak = window;
  window.reset();
  for (;;) {
    co_await sleep_for(services_.loop, refresh_interval);
    const std::shared_ptr<Window> shown = weak.lock();
    if (!shown || !shown->is_open()) co_return;
    (void)co_await apply();
  }
}

}  // namespace quorvane
