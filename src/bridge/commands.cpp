/*
 * Answers the interface's bridge commands and starts the connection host ahead of the first page.
 * Each command handler checks whatever arguments it takes, then the main-window guard, and hands
 * over to a coroutine that works on the one session slot, `bridge.session`. That slot is used
 * under `slot_lock`, so opening, writing, closing and reopening take turns. The coroutines that
 * refuse work during shutdown test for it again once they hold the lock, since it may begin while
 * they wait.
 */
#include "bridge/commands.h"

#include <algorithm>

#include "reports/host_log.h"

namespace quorvane {
namespace {

Result<std::string> text_argument(const CommandCall& call, std::string_view key) {
  const Json& value = member(call.arguments(), key);
  if (!value.is_string()) return fail(argument_error(call, key, "a text"));
  return value.get<std::string>();
}

Result<std::uint64_t> count_argument(const CommandCall& call, std::string_view key) {
  const Json& value = member(call.arguments(), key);
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  // A count held as a signed number passes too if it is not negative: 5 is taken either way, while
  // -1 and 2.0 are refused.
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) return value.get<std::uint64_t>();
  return fail(argument_error(call, key, "a whole number of at least 0"));
}

// Only the JSON value `true` counts; the text "true" and the number 1 do not.
bool is_true(const Json& value) { return value.is_boolean() && value.get<bool>(); }

// What a request line of the interface does to the arming before it leaves.
void apply_to_arming(const RequestLine& line, const ArmingControl& arming) {
  // `enabled` is looked for both in the payload's `body` and in the payload itself, and one `true`
  // is enough. With `enabled` false the arming stays as it is.
  if (line.method == "auth.logout" || line.method == "auth.connect") {
    arming.drop();
  } else if (line.method == "live.feedProtection.set" &&
             (is_true(member(member(line.payload, "body"), "enabled")) || is_true(member(line.payload, "enabled")))) {
    arming.hold_feed_protection();
  }
}

Json opened(const BridgeSession& session, const std::string& device_name) {
  return {{"sessionId", session.id()}, {"deviceName", device_name}};
}

// The permit is held until the return, through the old session's end and the new one's start, so
// no other command sees the slot half changed. The references stay valid across the waits because
// `bridge_open` keeps both objects in its own frame while it awaits this.
Task<Result<Json>> open_session(const std::shared_ptr<Channel>& channel, BridgeCommandContext& context) {
  HostBridge& bridge = context.bridge;
  if (bridge.is_shutting_down()) co_return fail(bridge_error::session_closed);
  const auto permit = co_await bridge.slot_lock.acquire();
  if (bridge.is_shutting_down()) co_return fail(bridge_error::session_closed);
  context.arming.drop();
  // Taken out of the bridge at once, so that only the first open after an early start can answer
  // for a session that has already ended.
  const std::shared_ptr<BridgeSession> early = std::exchange(bridge.started_early, nullptr);
  if (const auto& waiting = bridge.session; waiting && !waiting->is_bound() && waiting->takes_requests()) {
    waiting->bind(channel);
    co_return opened(*waiting, context.device_name);
  }
  // Started for this page and ended before it came: the page hears the end as though it had started the host, and
  // the host is not started a second time.
  if (early && early == bridge.session && !early->is_bound()) {
    early->bind(channel);
    if (early->failed_to_start()) {
      early->send_missed_close();
      co_return fail(bridge_error::start_failed);
    }
    // The lambda holds its own reference, which keeps the session alive until the loop has run it.
    bridge.loop().post([early] { early->send_missed_close(); });
    co_return opened(*early, context.device_name);
  }
  // The old session must have ended completely before the next one is created, so that two hosts
  // never overlap here.
  if (const std::shared_ptr<BridgeSession> old = bridge.session) {
    old->close(CloseReason::replaced);
    co_await old->closed();
  }
  bridge.session = BridgeSession::create(bridge.session_services(), channel);
  const std::shared_ptr<BridgeSession> session = bridge.session;
  if (!co_await session->start()) co_return fail(bridge_error::start_failed);
  co_return opened(*session, context.device_name);
}

// The id and the text are taken by value, so they live in this coroutine's frame across its waits.
Task<Result<Json>> write_line(std::string session_id, std::string text, std::uint64_t budget_ms,
                              BridgeCommandContext& context) {
  HostBridge& bridge = context.bridge;
  if (bridge.is_shutting_down()) co_return fail(bridge_error::session_closed);
  std::optional permit = co_await bridge.slot_lock.acquire();
  // Another command may have closed or replaced the session while this one waited for the lock, so
  // the id is compared only now.
  if (bridge.is_shutting_down() || !bridge.holds_open_session(session_id)) {
    co_return fail(bridge_error::session_closed);
  }
  RequestLine line = CO_TRY(read_request_line(text));
  // Comes after parsing, so a malformed line leaves the arming alone, and before queueing, so the
  // arming is already dropped or held when the line can leave. It stays so even if queueing then
  // fails.
  apply_to_arming(line, context.arming);
  // Clamped while still unsigned, so a huge count cannot turn into a negative duration. A budget
  // of 0 becomes 1 ms.
  const Duration budget = std::chrono::milliseconds(
      std::clamp<std::uint64_t>(budget_ms, 1, static_cast<std::uint64_t>(max_request_budget_ms)));
  const auto written = CO_TRY(bridge.session->queue_line(BridgeSession::Origin::interface, std::move(line), budget));
  // Lets other commands use the slot while this line waits to be written. From here on
  // `bridge.session` may change, so it is not touched again.
  permit.reset();
  const Result<Json> outcome = co_await written.wait();
  if (!outcome) co_return fail(outcome.error());
  co_return Json();
}

// Works during shutdown as well, as it has no check for it. An id that is not the slot's current
// one answers null and leaves the arming alone, so a late close from an earlier page cannot end
// its successor.
Task<Result<Json>> close_session(std::string session_id, BridgeCommandContext& context) {
  HostBridge& bridge = context.bridge;
  const auto permit = co_await bridge.slot_lock.acquire();
  const std::shared_ptr<BridgeSession> session = bridge.session;
  if (!session || session->id() != session_id) co_return Json();
  context.arming.drop();
  session->close(CloseReason::parent_shutdown);
  co_await session->closed();
  co_return Json();
}

Task<Result<Json>> reopen_session(BridgeCommandContext& context) {
  HostBridge& bridge = context.bridge;
  if (bridge.is_shutting_down()) co_return fail(bridge_error::session_closed);
  const auto permit = co_await bridge.slot_lock.acquire();
  if (bridge.is_shutting_down()) co_return fail(bridge_error::session_closed);
  if (const std::shared_ptr<BridgeSession> old = bridge.session) {
    // Refused before the arming is dropped, so asking for a reopen while a host runs changes
    // nothing.
    if (old->takes_requests()) co_return fail(bridge_error::running);
    // One that is ending by itself is let end first, so that the next host finds the data folder free.
    co_await old->closed();
  }
  context.arming.drop();
  // Without a channel the session stays unbound until the next `open_session` binds it. It is not
  // noted in `started_early`, so if it ends before then, that open starts a fresh host.
  bridge.session = BridgeSession::create(bridge.session_services(), nullptr);
  const std::shared_ptr<BridgeSession> session = bridge.session;
  const Result<> started = co_await session->start();
  write_host_log(*bridge.session_services().reports, "reopen",
                 {{"session", session->id()}, {"result", started ? "started" : started.error()}});
  if (!started) co_return fail(started.error());
  co_return Json();
}

}  // namespace

// Holds the bridge by shared pointer, as it may still be waiting after its caller has gone on. Any
// session already in the slot, running or ended, makes it do nothing.
Task<> start_bridge_early(std::shared_ptr<HostBridge> bridge) {
  if (bridge->is_shutting_down()) co_return;
  const auto permit = co_await bridge->slot_lock.acquire();
  if (bridge->is_shutting_down() || bridge->session) co_return;
  bridge->session = BridgeSession::create(bridge->session_services(), nullptr);
  bridge->started_early = bridge->session;
  // The result of the start is dropped here; `open_session` later asks the session itself through
  // `failed_to_start`.
  const std::shared_ptr<BridgeSession> session = bridge->session;
  (void)co_await session->start();
}

Task<> bridge_open(CommandCall call, BridgeCommandContext context) {
  const std::shared_ptr<Channel> channel = call.channel("onEvent");
  if (!channel) co_return call.reply(fail(argument_error(call, "onEvent", "a channel")));
  if (auto allowed = context.require_main_window(call); !allowed) co_return call.reply(fail(allowed.error()));
  call.reply(co_await open_session(channel, context));
}

Task<> bridge_write(CommandCall call, BridgeCommandContext context) {
  auto session_id = text_argument(call, "sessionId");
  if (!session_id) co_return call.reply(fail(session_id.error()));
  auto text = text_argument(call, "text");
  if (!text) co_return call.reply(fail(text.error()));
  const auto budget_ms = count_argument(call, "budgetMs");
  if (!budget_ms) co_return call.reply(fail(budget_ms.error()));
  if (auto allowed = context.require_main_window(call); !allowed) co_return call.reply(fail(allowed.error()));
  call.reply(co_await write_line(std::move(*session_id), std::move(*text), *budget_ms, context));
}

Task<> bridge_close(CommandCall call, BridgeCommandContext context) {
  auto session_id = text_argument(call, "sessionId");
  if (!session_id) co_return call.reply(fail(session_id.error()));
  if (auto allowed = context.require_main_window(call); !allowed) co_return call.reply(fail(allowed.error()));
  call.reply(co_await close_session(std::move(*session_id), context));
}

Task<> desktop_bridge_reopen(CommandCall call, BridgeCommandContext context) {
  if (auto allowed = context.require_main_window(call); !allowed) co_return call.reply(fail(allowed.error()));
  call.reply(co_await reopen_session(context));
}

}  // namespace quorvane
