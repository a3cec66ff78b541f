#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "base/semaphore.h"
#include "bridge/errors.h"
#include "bridge/session.h"

namespace quorvane {

// What the bridge needs of the program around it.
struct BridgeServices {
  EventLoop& loop;
  ProcessStarter start_process;
  Files& files = system_files();
  ExitReporter report_exit = spawn_host_exit_report;
};

// The shared connection-host state: the launch, the shutdown flag and the session slot.
class HostBridge {
 public:
  HostBridge(HostLaunch launch, std::shared_ptr<ReportState> reports, bool single_instance_held,
             BridgeServices services);

  const HostLaunch& launch() const { return services_.launch; }
  const SessionServices& session_services() const { return services_; }
  EventLoop& loop() const { return services_.loop; }

  // Raised once as the application shuts down, from any thread, and never cleared. From then on no session opens
  // and no request is taken.
  void raise_shutdown() { shutting_down_.store(true); }
  bool is_shutting_down() const { return shutting_down_.load(); }

  // The lock of the session slot. Whoever replaces or closes the session holds it across those waits; nobody holds it
  // across a request.
  Semaphore slot_lock;
  // The latest session, until another replaces it; it may have closed by itself since. Used on the loop.
  std::shared_ptr<BridgeSession> session;
  // The session started as the application started, until the first page opens one (`start_bridge_early`).
  std::shared_ptr<BridgeSession> started_early;

  // Whether the slot holds the session `id` and it takes requests.
  bool holds_open_session(std::string_view id) const {
    return session && session->id() == id && session->takes_requests();
  }

 private:
  SessionServices services_;
  std::atomic<bool> shutting_down_ = false;
};

// Only allocates: a missing connection host is found when a session opens.
std::shared_ptr<HostBridge> new_host_bridge(HostLaunch launch, std::shared_ptr<ReportState> reports,
                                            bool single_instance_held, BridgeServices services);

// Raises the shutdown flag, closes the running session and returns once its close has completed, the slot empty.
Task<> bridge_shutdown(HostBridge& bridge);

// Runs `step`, which never waits, while the slot holds the open session `session_id`, or fails with
// `bridge_session_closed`. `step` gives a Result.
template <typename Step>
Task<std::invoke_result_t<Step&>> with_bridge_session(HostBridge& bridge, std::string session_id, Step step) {
  if (bridge.is_shutting_down()) co_return fail(bridge_error::session_closed);
  const auto permit = co_await bridge.slot_lock.acquire();
  if (bridge.is_shutting_down() || !bridge.holds_open_session(session_id)) {
    co_return fail(bridge_error::session_closed);
  }
  co_return step();
}

inline constexpr std::int64_t max_request_budget_ms = 18'000;

// Sends one request of the native side on the session `session_id`, with an object (or null) as its payload, and
// gives its reply's data, or one error code:
// the connection host's own when it passes, or one of errors.h. The budget is clamped to 1 to 18,000 ms and counts
// from the call. Nothing is retried. Takes the slot lock itself, so the caller must not hold it.
Task<Result<Json>> bridge_request(HostBridge& bridge, std::string session_id, std::string method, Json payload,
                                  std::int64_t budget_ms);

}  // namespace quorvane
