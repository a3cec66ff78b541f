/*
 * Turns the page's live order calls into work on the live session and the bridge. Each handler
 * checks that the states exist, reads its arguments, asks the window guard and only then acts, so
 * a malformed call gets its argument error even from a window that the guard would refuse.
 * Sending, arming and reconciling run as tasks that reply when they finish, while a report is
 * applied and answered at once. The services for a send are gathered from the application's states
 * for each call.
 */
#include "main/order_commands.h"

#include "base/record.h"
#include "evolution/input/evolution_order.h"
#include "main/guard.h"
#include "orders/arm.h"
#include "orders/reconcile.h"
#include "orders/report.h"
#include "orders/review/single_review.h"
#include "orders/send.h"
#include "vendor_window/vendor_window.h"

namespace quorvane {
namespace {

// Names the command as well as the state, as in "live_send: the state `state` is not registered".
auto unregistered(const CommandCall& call, std::string_view key) {
  return fail(call.name() + ": the state `" + std::string(key) + "` is not registered");
}

Result<std::string> text_argument(const CommandCall& call, std::string_view key) {
  const Json& value = member(call.arguments(), key);
  if (!value.is_string()) return fail(argument_error(call, key, "a text"));
  return value.get<std::string>();
}

// Missing and null are both absent.
Result<std::optional<std::string>> optional_text(const CommandCall& call, std::string_view key) {
  const Json& value = member(call.arguments(), key);
  if (value.is_null()) return std::optional<std::string>();
  if (!value.is_string()) return fail(argument_error(call, key, "a text or null"));
  return std::optional(value.get<std::string>());
}

template <typename Record>
Result<Record> record_argument(const CommandCall& call, std::string_view key, std::string_view expected) {
  Result<Record> read = read_json<Record>(member(call.arguments(), key));
  // The reader's error is the path of the offending field within the record, or empty when the
  // value as a whole is wrong. A bad `uid` under the key `order` is reported as `order.uid`, an
  // empty path as plain `order`.
  if (!read)
    return fail(argument_error(call, read.error().empty() ? key : std::string(key) + "." + read.error(), expected));
  return read;
}

// The task owns the call; the states live as long as the loop.
Task<> reply_with(CommandCall call, Task<Result<Json>> work) { call.reply(co_await work); }

// The bridge hangs off the desktop state, so that pointer is tested before it is followed. The
// handlers dereference all three without another test.
bool has_order_states(const Application& app) {
  return app.states.live && app.states.desktop && app.states.desktop->bridge;
}

}  // namespace

// Follows the live and desktop pointers untested, so has_order_states must hold before the call.
// The vendor window and the demo input may be missing: the first then counts as no window, the
// second makes the dispatch fail with `evo_input_unavailable`.
OrderServices order_services(Application& app) {
  const std::shared_ptr<LiveManager> live = app.states.live;
  const std::shared_ptr<HostBridge> bridge = app.states.desktop->bridge;
  VendorWindow* vendor = app.states.vendor.get();
  DemoInput* input = app.states.demo_input.get();
  return {.live = *live,
          .bridge = *bridge,
          .vendor_window = [vendor]() -> std::shared_ptr<Window> {
            std::shared_ptr<Window> window = vendor ? vendor->window() : nullptr;
            // A window that has closed is treated like none, so the caller gets either an open
            // window or null.
            return window && window->is_open() ? window : nullptr;
          },
          .evolution = [input, live](std::shared_ptr<Window> window, EvolutionOrder order,
                                     EvolutionDispatchSteps steps) -> Task<Result<>> {
            // The captures of a coroutine lambda stay in the closure and are not copied into the
            // coroutine's frame, so the closure has to outlive the task that it returns.
            if (!input) co_return fail(std::string("evo_input_unavailable"));
            co_return co_await dispatch_evolution_order(*input, *live, std::move(window), std::move(order),
                                                        std::move(steps));
          },
          .after_dispatch =
              [live, bridge](const std::string& bridge_session_id) {
                maybe_start_batch_review(live, bridge, bridge_session_id);
              }};
}

void run_live_send(CommandCall& call, Application& app) {
  if (!has_order_states(app)) return call.reply(unregistered(call, "state"));
  Result<OrderRequest> order = record_argument<OrderRequest>(call, "order", "an order");
  if (!order) return call.reply(fail(order.error()));
  Result<std::optional<std::string>> session_id = optional_text(call, "sessionId");
  if (!session_id) return call.reply(fail(session_id.error()));
  Result<std::optional<std::string>> binding_id = optional_text(call, "bindingId");
  if (!binding_id) return call.reply(fail(binding_id.error()));
  // The guard needs the call, so it is asked before the call is moved into the task. From then on
  // the reply is the task's business.
  if (Result<> allowed = require_main_window(call); !allowed) return call.reply(fail(allowed.error()));
  app.loop.spawn(reply_with(std::move(call), live_send(order_services(app), std::move(*order), std::move(*session_id),
                                                       std::move(*binding_id))));
}

void run_live_arm(CommandCall& call, Application& app) {
  if (!has_order_states(app)) return call.reply(unregistered(call, "state"));
  const Json& enabled = member(call.arguments(), "enabled");
  if (!enabled.is_boolean()) return call.reply(fail(argument_error(call, "enabled", "a boolean")));
  ArmArguments arguments{.enabled = enabled.get<bool>()};
  // The first unusable text replies and returns, so a call with several bad arguments is still
  // answered once.
  for (auto [key, slot] :
       {std::pair{"bridgeSessionId", &arguments.bridge_session_id}, std::pair{"sessionId", &arguments.session_id},
        std::pair{"bindingId", &arguments.binding_id}}) {
    Result<std::optional<std::string>> text = optional_text(call, key);
    if (!text) return call.reply(fail(text.error()));
    *slot = std::move(*text);
  }
  // The limits lie beside `enabled` in the argument object itself, not in a nested record. The
  // reader's error is therefore already the whole key, such as `rejectStreak`, and needs no
  // prefix.
  Result<ArmingLimits> limits = read_json<ArmingLimits>(call.arguments());
  if (!limits) return call.reply(fail(argument_error(call, limits.error(), "a whole number in range, text or null")));
  arguments.limits = std::move(*limits);
  // A missing or null report is no error; `arguments.report` then keeps its initial value.
  if (!member(call.arguments(), "report").is_null()) {
    Result<ArmReport> report = record_argument<ArmReport>(call, "report", "a report");
    if (!report) return call.reply(fail(report.error()));
    arguments.report = std::move(*report);
  }
  if (Result<> allowed = require_main_window(call); !allowed) return call.reply(fail(allowed.error()));
  app.loop.spawn(
      reply_with(std::move(call), live_arm(*app.states.live, *app.states.desktop->bridge, std::move(arguments))));
}

void run_live_report_order(CommandCall& call, Application& app) {
  if (!has_order_states(app)) return call.reply(unregistered(call, "state"));
  OrderReport report;
  // The order id and the status are required texts, while the three ids read after them may be
  // missing or null.
  for (auto [key, slot] : {std::pair{"orderId", &report.order_id}, std::pair{"status", &report.status}}) {
    Result<std::string> text = text_argument(call, key);
    if (!text) return call.reply(fail(text.error()));
    *slot = std::move(*text);
  }
  for (auto [key, slot] : {std::pair{"bridgeSessionId", &report.bridge_session_id},
                           std::pair{"sessionId", &report.session_id}, std::pair{"bindingId", &report.binding_id}}) {
    Result<std::optional<std::string>> text = optional_text(call, key);
    if (!text) return call.reply(fail(text.error()));
    *slot = std::move(*text);
  }
  if (Result<> allowed = require_main_window(call); !allowed) return call.reply(fail(allowed.error()));
  const Result<> reported = live_report_order(*app.states.live, report);
  // A default Json is null, so the page sees `null` for a report that was accepted.
  call.reply(reported ? Result<Json>(Json()) : fail(reported.error()));
}

void run_live_reconcile_order(CommandCall& call, Application& app) {
  if (!has_order_states(app)) return call.reply(unregistered(call, "state"));
  std::array<std::string, 3> texts;
  // The position of a key decides which parameter its text becomes below: bridge session, session,
  // then order. Reordering this list means reordering the call too.
  const std::array<std::string_view, 3> keys = {"bridgeSessionId", "sessionId", "orderId"};
  for (std::size_t index = 0; index < keys.size(); ++index) {
    Result<std::string> text = text_argument(call, keys[index]);
    if (!text) return call.reply(fail(text.error()));
    texts[index] = std::move(*text);
  }
  if (Result<> allowed = require_main_window(call); !allowed) return call.reply(fail(allowed.error()));
  app.loop.spawn(reply_with(std::move(call),
                            reconcile_stored_order(*app.states.live, *app.states.desktop->bridge, std::move(texts[0]),
                                                   std::move(texts[1]), std::move(texts[2]))));
}

}  // namespace quorvane
