#include "main/demo_commands.h"

#include "evolution/input/demo_commands.h"
#include "evolution/input/demo_input.h"

namespace quorvane {
namespace {

// The task owns the call; the demo-input state lives as long as the loop.
Task<> press_for_page(CommandCall call, DemoInput& input, DemoRequest request) {
  call.reply(co_await demo_native_action(input, call.window(), std::move(request)));
}

}  // namespace

void run_demo_native_action(CommandCall& call, Application& app) {
  if (!app.states.demo_input) return call.reply(fail(call.name() + ": the state `demo_input` is not registered"));
  Result<DemoRequest> request = read_json<DemoRequest>(member(call.arguments(), "request"));
  if (!request) return call.reply(fail(call.name() + ": the argument `request` is invalid"));
  app.loop.spawn(press_for_page(std::move(call), *app.states.demo_input, std::move(*request)));
}

void run_demo_native_stop(CommandCall& call, Application& app) {
  if (!app.states.demo_input) return call.reply(fail(call.name() + ": the state `demo_input` is not registered"));
  call.reply(demo_native_stop(*app.states.demo_input, call.caller().window_label));
}

}  // namespace quorvane
