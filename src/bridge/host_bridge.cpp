/*
 * Keeps the session slot and serves two calls on it, a request of the native side and the
 * shutdown. Both take the slot lock before they touch the session. A request gives the lock back
 * before it waits for its reply, so a slow reply does not hold up the shutdown.
 */
#include "bridge/host_bridge.h"

#include <algorithm>

#include "base/ids.h"

namespace quorvane {

HostBridge::HostBridge(HostLaunch launch, std::shared_ptr<ReportState> reports, bool single_instance_held,
                       BridgeServices services)
    : slot_lock(services.loop), services_{services.loop,       std::move(services.start_process), services.files,
                                          std::move(reports),  std::move(services.report_exit),   std::move(launch),
                                          single_instance_held} {}

std::shared_ptr<HostBridge> new_host_bridge(HostLaunch launch, std::shared_ptr<ReportState> reports,
                                            bool single_instance_held, BridgeServices services) {
  return std::make_shared<HostBridge>(std::move(launch), std::move(reports), single_instance_held, std::move(services));
}

Task<> bridge_shutdown(HostBridge& bridge) {
  // Raised before the wait for the lock, so a request that gets the lock ahead of this call sees
  // the flag and fails.
  bridge.raise_shutdown();
  const auto permit = co_await bridge.slot_lock.acquire();
  if (const std::shared_ptr<BridgeSession> session = std::exchange(bridge.session, nullptr)) {
    session->close(CloseReason::parent_shutdown);
    co_await session->closed();
  }
}

Task<Result<Json>> bridge_request(HostBridge& bridge, std::string session_id, std::string method, Json payload,
                                  std::int64_t budget_ms) {
  // A budget of 0 or less becomes 1 ms, one of 60,000 becomes 18,000.
  const Duration budget = std::chrono::milliseconds(std::clamp<std::int64_t>(budget_ms, 1, max_request_budget_ms));
  if (bridge.is_shutting_down()) co_return fail(bridge_error::session_closed);
  if (!is_method_name(method)) co_return fail(bridge_error::unsupported_command);
  if (payload.is_null()) payload = Json::object();
  if (!payload.is_object()) co_return fail(bridge_error::invalid_request);
  RequestLine line = CO_TRY(make_request_line(new_uuid(), std::move(method), std::move(payload)));

  // One deadline for the lock and the reply: of 5,000 ms, 2,000 spent on the lock leave 3,000 for
  // the line.
  const Instant deadline = bridge.loop().now() + budget;
  std::optional permit = co_await bridge.slot_lock.acquire_until(deadline);
  if (!permit) co_return fail(bridge_error::deadline_exceeded);
  // Looked at again, because the session may have closed or been replaced during the wait.
  if (bridge.is_shutting_down() || !bridge.holds_open_session(session_id)) {
    co_return fail(bridge_error::session_closed);
  }
  // This copy keeps the session alive once the lock is given back and the slot may change.
  const std::shared_ptr<BridgeSession> session = bridge.session;
  const auto reply = CO_TRY(session->queue_line(BridgeSession::Origin::internal, std::move(line),
                                                std::max(deadline - bridge.loop().now(), Duration(1ms))));
  permit.reset();
  co_return co_await reply.wait();
}

}  // namespace quorvane
