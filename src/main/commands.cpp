#include "main/commands.h"

#include <algorithm>
#include <array>

#include "bridge/commands.h"
#include "main/copy_commands.h"
#include "main/demo_commands.h"
#include "main/guard.h"
#include "main/identity.h"
#include "main/live_commands.h"
#include "main/order_commands.h"
#include "main/shell_commands.h"
#include "main/single_instance.h"
#include "main/video_commands.h"
#include "reports/report_entries.h"
#include "update/apply_update.h"
#include "update/download_page.h"

namespace quorvane {
namespace {

// Commands of the modules below, with what they need of the application.
void run_desktop_report_offline(CommandCall& call, Application& app) {
  if (!app.states.desktop) return call.reply(fail(call.name() + ": the state `state` is not registered"));
  desktop_report_offline(call, app.loop, app.states.desktop->reports, require_main_window);
}

void run_desktop_open_download_page(CommandCall& call, Application& app) {
  if (!app.states.desktop) return call.reply(fail(call.name() + ": the state `state` is not registered"));
  desktop_open_download_page(call, app.loop, app.states.desktop->reports, require_main_window, open_with_shell);
}

void run_desktop_apply_update(CommandCall& call, Application& app) {
  if (!app.states.desktop) return call.reply(fail(call.name() + ": the state `state` is not registered"));
  desktop_apply_update(call, app.loop,
                       {.state = app.states.desktop->reports,
                        .local_app_data = app.local_app_data,
                        .release_single_instance = release_single_instance,
                        .exit_application = app.request_exit});
}

// The arming lives in the live session, which the bridge reaches only through these.
template <Task<> (*command)(CommandCall, BridgeCommandContext)>
void run_bridge_command(CommandCall& call, Application& app) {
  if (!app.states.desktop || !app.states.desktop->bridge) {
    return call.reply(fail(call.name() + ": the state `state` is not registered"));
  }
  if (!app.states.live) return call.reply(fail(call.name() + ": the state `live` is not registered"));
  const std::shared_ptr<LiveManager> live = app.states.live;
  app.loop.spawn(
      command(std::move(call), {.bridge = *app.states.desktop->bridge,
                                .device_name = app.states.desktop->device_name,
                                .arming = {.drop = [live] { live->drop_arming(); },
                                           .hold_feed_protection = [live] { live->hold_for_feed_protection(); }},
                                .require_main_window = require_main_window}));
}

constexpr std::array<CommandEntry, 31> commands = {{
    {"bridge_open", Dispatch::task, run_bridge_command<bridge_open>},
    {"bridge_write", Dispatch::task, run_bridge_command<bridge_write>},
    {"bridge_close", Dispatch::task, run_bridge_command<bridge_close>},
    {"desktop_bridge_reopen", Dispatch::task, run_bridge_command<desktop_bridge_reopen>},
    {"live_open", Dispatch::task, run_live_open},
    {"live_close", Dispatch::task, run_live_close},
    {"live_focus", Dispatch::task, run_live_focus},
    {"live_reenter", Dispatch::task, run_live_reenter},
    {"live_speed_enter", Dispatch::task, run_live_speed_enter},
    {"live_publish", Dispatch::now, run_live_publish},
    {"live_send", Dispatch::task, run_live_send},
    {"live_arm", Dispatch::task, run_live_arm},
    {"live_copy_send", Dispatch::task, run_live_copy_send},
    {"live_report_order", Dispatch::task, run_live_report_order},
    {"live_reconcile_order", Dispatch::task, run_live_reconcile_order},
    {"demo_native_action", Dispatch::task, run_demo_native_action},
    {"demo_native_stop", Dispatch::task, run_demo_native_stop},
    {"live_video_reveal", Dispatch::task, run_live_video_reveal},
    {"live_video_focus", Dispatch::task, run_live_video_focus},
    {"live_video_list", Dispatch::task, run_live_video_list},
    {"live_video_stream_open", Dispatch::task, run_live_video_stream_open},
    {"live_video_stream_answer", Dispatch::task, run_live_video_stream_answer},
    {"live_video_stream_control", Dispatch::task, run_live_video_stream_control},
    {"live_video_stream_stop", Dispatch::task, run_live_video_stream_stop},
    {"desktop_apply_update", Dispatch::task, run_desktop_apply_update},
    {"desktop_open_download_page", Dispatch::task, run_desktop_open_download_page},
    {"desktop_open_guide_page", Dispatch::task, run_desktop_open_guide_page},
    {"desktop_open_windows_update", Dispatch::task, run_desktop_open_windows_update},
    {"desktop_open_windows_security", Dispatch::task, run_desktop_open_windows_security},
    {"desktop_report_offline", Dispatch::task, run_desktop_report_offline},
    {"desktop_set_identity", Dispatch::task, run_desktop_set_identity},
}};

// The task owns the call; the application outlives every task of its loop.
Task<> run_detached(CommandCall call, CommandRunner run, Application& app) {
  run(call, app);
  co_return;
}

}  // namespace

std::span<const CommandEntry> command_table() { return commands; }

bool invoke_handler(CommandCall& call, Application& app) {
  const auto found = std::ranges::find(commands, call.name(), &CommandEntry::name);
  if (found == commands.end()) return false;
  if (found->dispatch == Dispatch::now) {
    found->run(call, app);
  } else {
    app.loop.spawn(run_detached(std::move(call), found->run, app));
  }
  return true;
}

}  // namespace quorvane
