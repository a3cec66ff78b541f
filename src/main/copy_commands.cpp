#include "main/copy_commands.h"

#include "main/guard.h"
#include "main/order_commands.h"
#include "orders/copy/copy_command.h"

namespace quorvane {
namespace {

// The task owns the call; the states live as long as the loop.
Task<> reply_with(CommandCall call, Task<Result<Json>> work) { call.reply(co_await work); }

// The order path's services, with the switch that copy orders on Evolution's page also consult.
CopyServices copy_services(Application& app) {
  OrderServices order = order_services(app);
  DemoInput* input = app.states.demo_input.get();
  return {.live = order.live,
          .bridge = order.bridge,
          .vendor_window = std::move(order.vendor_window),
          .demo_mode_enabled = [input] { return input && input->demo_mode_enabled(); },
          .evolution = std::move(order.evolution),
          .after_dispatch = std::move(order.after_dispatch)};
}

}  // namespace

void run_live_copy_send(CommandCall& call, Application& app) {
  if (!app.states.live || !app.states.desktop || !app.states.desktop->bridge) {
    return call.reply(fail(call.name() + ": the state `state` is not registered"));
  }
  const Json& bridge_session_id = member(call.arguments(), "bridgeSessionId");
  if (!bridge_session_id.is_string()) return call.reply(fail(argument_error(call, "bridgeSessionId", "a text")));
  Result<CopyRequest> request = read_json<CopyRequest>(member(call.arguments(), "request"));
  if (!request) {
    const std::string key = request.error().empty() ? "request" : "request." + request.error();
    return call.reply(fail(argument_error(call, key, "a copy request")));
  }
  if (Result<> allowed = require_main_window(call); !allowed) return call.reply(fail(allowed.error()));
  app.loop.spawn(reply_with(
      std::move(call), live_copy_send(copy_services(app), bridge_session_id.get<std::string>(), std::move(*request))));
}

}  // namespace quorvane
