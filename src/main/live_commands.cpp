#include "main/live_commands.h"

#include "main/guard.h"
#include "vendor_window/vendor_window.h"

namespace quorvane {
namespace {

auto missing(const CommandCall& call, std::string_view key) {
  return fail(call.name() + ": the argument `" + std::string(key) + "` is missing");
}

auto unregistered(const CommandCall& call, std::string_view key) {
  return fail(call.name() + ": the state `" + std::string(key) + "` is not registered");
}

// The task owns the call; the vendor window lives as long as the loop.
Task<> open_vendor(CommandCall call, VendorWindow& vendor, Json address, std::shared_ptr<Channel> channel) {
  const Result<> opened = co_await vendor.open(address, std::move(channel));
  call.reply(opened ? Result<Json>(Json()) : fail(opened.error()));
}

Task<> ask_page(CommandCall call, Task<Json> asked) { call.reply(co_await asked); }

}  // namespace

void run_live_open(CommandCall& call, Application& app) {
  if (!app.states.vendor) return call.reply(unregistered(call, "state"));
  const Json& address = member(call.arguments(), "url");
  if (address.is_null()) return call.reply(missing(call, "url"));
  std::shared_ptr<Channel> channel = call.channel("onEvent");
  if (!channel) return call.reply(missing(call, "onEvent"));
  if (Result<> allowed = require_main_window(call); !allowed) return call.reply(fail(allowed.error()));
  app.loop.spawn(open_vendor(std::move(call), *app.states.vendor, address, std::move(channel)));
}

void run_live_close(CommandCall& call, Application& app) {
  if (!app.states.vendor) return call.reply(unregistered(call, "state"));
  if (Result<> allowed = require_main_window(call); !allowed) return call.reply(fail(allowed.error()));
  app.states.vendor->close();
  call.reply(Json());
}

void run_live_focus(CommandCall& call, Application& app) {
  if (Result<> allowed = require_main_window(call); !allowed) return call.reply(fail(allowed.error()));
  call.reply(Json(app.states.vendor && app.states.vendor->focus()));
}

void run_live_reenter(CommandCall& call, Application& app) {
  if (Result<> allowed = require_main_window(call); !allowed) return call.reply(fail(allowed.error()));
  if (!app.states.vendor) return call.reply(Json{{"armed", false}, {"why", "no_window"}, {"page", "none"}});
  app.loop.spawn(ask_page(std::move(call), app.states.vendor->reenter()));
}

void run_live_speed_enter(CommandCall& call, Application& app) {
  const Json& idx = member(call.arguments(), "idx");
  if (idx.is_null()) return call.reply(missing(call, "idx"));
  if (Result<> allowed = require_main_window(call); !allowed) return call.reply(fail(allowed.error()));
  if (!app.states.vendor) return call.reply(Json{{"moved", false}, {"why", "no_window"}, {"page", "none"}});
  app.loop.spawn(ask_page(std::move(call), app.states.vendor->speed_enter(idx)));
}

void run_live_publish(CommandCall& call, Application& app) {
  if (!app.states.live) return call.reply(unregistered(call, "state"));
  if (!call.arguments().contains("events")) return call.reply(missing(call, "events"));
  if (call.caller().window_label != window_label::vendor) return call.reply(fail(live_bridge_only));
  const Result<> published = app.states.live->publish(call.take_argument("events"));
  call.reply(published ? Result<Json>(Json()) : fail(published.error()));
}

}  // namespace quorvane
