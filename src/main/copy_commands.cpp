#include "main/copy_commands.h"

#include <fmt/format.h>

#include "evolution/input/evolution_order.h"
#include "main/guard.h"
#include "orders/copy/copy_command.h"
#include "orders/review/single_review.h"
#include "vendor_window/vendor_window.h"

namespace quorvane {
namespace {

std::string argument_error(const CommandCall& call, std::string_view key, std::string_view expected) {
  return fmt::format("invalid args `{}` for command `{}`: expected {}", key, call.name(), expected);
}

// The task owns the call; the states live as long as the loop.
Task<> reply_with(CommandCall call, Task<Result<Json>> work) { call.reply(co_await work); }

CopyServices copy_services(Application& app) {
  const std::shared_ptr<LiveManager> live = app.states.live;
  const std::shared_ptr<HostBridge> bridge = app.states.desktop->bridge;
  VendorWindow* vendor = app.states.vendor.get();
  DemoInput* input = app.states.demo_input.get();
  return {.live = *live,
          .bridge = *bridge,
          .vendor_window = [vendor]() -> std::shared_ptr<Window> {
            std::shared_ptr<Window> window = vendor ? vendor->window() : nullptr;
            return window && window->is_open() ? window : nullptr;
          },
          .demo_mode_enabled = [input] { return input && input->demo_mode_enabled(); },
          .evolution = [input, live](std::shared_ptr<Window> window, EvolutionOrder order,
                                     EvolutionDispatchSteps steps) -> Task<Result<>> {
            if (!input) co_return fail(std::string("evo_input_unavailable"));
            co_return co_await dispatch_evolution_order(*input, *live, std::move(window), std::move(order),
                                                        std::move(steps));
          },
          .after_dispatch =
              [live, bridge](const std::string& bridge_session_id) {
                maybe_start_batch_review(live, bridge, bridge_session_id);
              }};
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
