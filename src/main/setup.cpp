/*
 * Builds the running application in five stages, each of which names itself first so that a
 * failure can be placed. The path and configuration stages fill a Prepared that the later ones
 * read. The store stage makes the bridge, the live session and the other states that need no
 * browser; the window stage starts the browser, then the states that depend on it, then the main
 * window. The last stage starts background work whose outcome setup does not wait for. The order
 * matters, because many states are dereferenced while the next are built, whereas most callbacks
 * look their state up only when they run.
 */
#include "main/setup.h"

#include "base/start_trace.h"
#include "base/text.h"
#include "base/url.h"
#include "bridge/commands.h"
#include "evolution/input/evolution_order.h"
#include "evolution/input/round_peek.h"
#include "evolution/settings/room_settings_supervisor.h"
#include "live/execution/failure.h"
#include "live/execution/store.h"
#include "main/commands.h"
#include "main/main_window.h"
#include "main/relaunch.h"
#include "main/single_instance.h"
#include "main/startup_stage.h"
#include "main/video_commands.h"
#include "platform/priority.h"
#include "platform/process.h"
#include "platform/process_watch.h"
#include "reports/failure.h"
#include "reports/host_failure.h"
#include "reports/host_log.h"
#include "reports/repeated_crash.h"
#include "reports/report_entries.h"
#include "reports/report_sender.h"
#include "reports/startup_context.h"
#include "supervision/vendor_watch.h"
#include "update/settle.h"
#include "update/updates_folder.h"

namespace quorvane {
namespace {

// What one stage hands to the next.
struct Prepared {
  Path resources;
  Path local_app_data;
  DesktopConfig config;
  Path data_dir;
  ConnectionHostLaunch host;
  bool vendor_hang_test = false;
  // Null until setup_config has made it; the stages after that use it without a test.
  std::shared_ptr<ReportState> reports;
};

Result<> setup_paths(const SetupEnvironment& environment, Prepared& prepared) {
  set_startup_stage("setup_paths");
  prepared.resources = environment.resource_folder / "resources";
  // The data folder is derived from this one in the next stage, so setup cannot go on without it.
  // No report state exists yet, and the returned failure is the only trace of it.
  if (!environment.local_app_data) return fail(local_data_missing);
  prepared.local_app_data = *environment.local_app_data;
  return {};
}

// Neither step can stop setup; the outcome is only logged. `priority` is the level that was asked
// for, so the line says "high" even when `result` is "unavailable".
void raise_priority(ReportState& reports) {
  const bool applied = raise_own_priority();
  const std::string_view qos = turn_off_power_throttling();
  write_host_log(reports, "performance",
                 {{"scope", "host"},
                  {"priority", "high"},
                  {"result", applied ? "applied" : "unavailable"},
                  {"qos", std::string(qos)}});
}

// Each step feeds the next: the configuration gives the data folder, the data folder gives the
// report state, and the monitor, the priority log and the update steps need that state. A failure
// before the report state exists is returned without being reported here.
Result<> setup_config(AppRuntime& runtime, const SetupEnvironment& environment, Prepared& prepared) {
  set_startup_stage("setup_config");
  prepared.config = TRY(read_desktop_config(environment.files, prepared.resources));
  prepared.vendor_hang_test =
      vendor_hang_test_enabled(prepared.config.state_namespace, environment.vendor_hang_variable);
  TRY(validate_desktop_config(prepared.config));
  // A relative folder would make the data folder depend on the directory from which the program
  // was started.
  if (!prepared.local_app_data.is_absolute()) return fail(config_message::data_dir_required);
  prepared.host.program = connection_host_program(environment.files, prepared.resources);
  if (!prepared.host.program.is_absolute()) return fail(connection_host_missing);
  prepared.data_dir = TRY(data_dir_from_config(prepared.config, prepared.local_app_data));
  prepared.host.arguments = connection_host_arguments(prepared.config, prepared.data_dir);

  set_startup_context(prepared.data_dir, "app");
  prepared.reports =
      new_report_state(prepared.data_dir, prepared.config.server_origin, environment.files, system_clock());
  start_host_failure_monitor(prepared.reports);
  raise_priority(*prepared.reports);
  settle_finished_update(prepared.local_app_data, prepared.reports);
  // The cleanup runs off the loop and may outlast setup, so it gets its own copies of the path and
  // the edition and a share of the report state, with no reference to `prepared`.
  runtime.app.loop.offload(
      [local_app_data = prepared.local_app_data, reports = prepared.reports,
       edition = edition_of_data_dir(prepared.data_dir)] { clean_old_installers(local_app_data, reports, edition); });
  return {};
}

// The live session writes its lines from the event loop, so they go to the host-failure thread, which writes them
// off the loop in the order they came.
LiveReports live_reports() {
  return {.failure = [](std::string_view flow, std::string_view stage, std::string_view reason,
                        FailureFields fields) { record_failure(flow, stage, reason, std::move(fields)); },
          .log = [](std::string_view event,
                    LogFields fields) { send_failure_event(HostLogRequest{std::string(event), std::move(fields)}); }};
}

// In contrast to live_reports, `log` calls the host log directly from its caller; only the
// queueing of reports is moved off the loop, and its result is dropped. The loop is held by
// reference and must outlive every copy of these callbacks, while the report state is shared.
InputReports input_reports(EventLoop& loop, const std::shared_ptr<ReportState>& reports) {
  return {.log = [reports](std::string_view event,
                           LogFields fields) { write_host_log(*reports, event, std::move(fields)); },
          .failure = [](std::string_view flow, std::string_view stage, std::string_view reason,
                        FailureFields fields) { record_failure(flow, stage, reason, std::move(fields)); },
          .queue =
              [&loop, reports](OrderedJson queued) {
                loop.offload([reports, queued = std::move(queued)] { (void)queue_reports(*reports, Json(queued)); });
              }};
}

// The reason of a failed load of the vendor page; nothing for a cancelled one.
std::optional<std::string> load_failure_reason(const NavigationOutcome& outcome) {
  // A load without an error gives no reason either, so callers can pass on every outcome.
  if (!outcome.error || *outcome.error == NavigationError::cancelled) return std::nullopt;
  // The HTTP status serves only where the browser has no reason of its own. An unknown error with
  // status 503 becomes "http_503"; an unknown one with status 200 keeps the error's name, and so
  // does any known error whatever its status.
  if (*outcome.error == NavigationError::unknown && outcome.http_status >= 400 && outcome.http_status <= 599) {
    return "http_" + std::to_string(outcome.http_status);
  }
  return std::string(name_of(*outcome.error));
}

// Dereferences the browser and the health state, so both must exist before the call. The recovery
// and priority states are reached through `states` only when a callback runs.
WatchServices watch_services(AppRuntime& runtime) {
  ManagedStates& states = runtime.app.states;
  return {
      .webview = *runtime.webview,
      .health = *states.health,
      .start_vendor_recovery =
          [&states](std::string_view cause, Duration stall, std::uint32_t silent) {
            states.vendor_recovery->start_vendor_recovery(cause, stall, silent);
          },
      .on_process_failed =
          [&states, &loop = runtime.app.loop](std::string_view scope, ProcessFailure failure, Window& window) {
            // The uptime is counted in whole seconds from the creation of the health state, not
            // from the start of the process, and is held at 0 or above.
            const std::int64_t uptime =
                std::max<std::int64_t>(0, whole_seconds(loop.now() - states.health->created_at()));
            // The last argument lets the webview recovery start the vendor recovery. A failed
            // process comes with no measured stall, hence the two zeros.
            states.webview_recovery->on_process_failed(
                scope, failure, window, uptime,
                [&states](std::string_view cause) { states.vendor_recovery->start_vendor_recovery(cause, 0s, 0); });
          },
      .on_navigation_failed =
          [&states](const NavigationOutcome& outcome, const Window& window) {
            const std::optional<std::string> reason = load_failure_reason(outcome);
            if (!reason) return;
            // The window may have no address; the host is then recorded as an empty text and the
            // failure is still reported.
            const std::optional<Url> address = window.url();
            record_failure("vendor_page", "load_failed", *reason,
                           {{"host", address ? host_of_url(*address) : ""},
                            {"http", outcome.http_status},
                            {"status", outcome.error ? static_cast<int>(*outcome.error) : 0}});
            (void)states;
          },
      .raise_priority = [&states](const std::shared_ptr<Window>& window) { states.webview_priority->watch(window); }};
}

// Each opening of the vendor window starts the round peek and the room-settings supervisor, which end once that
// window has gone, and a new watch of its webview.
VendorHooks vendor_hooks(AppRuntime& runtime, const Prepared& prepared, Files& files) {
  // The hooks are called long after setup has returned. They therefore copy the data folder and
  // the sibling flag out of `prepared` and refer only to the runtime and the files, which must
  // outlive the vendor window.
  return {.on_opened =
              [&runtime, &files, data_dir = prepared.data_dir,
               sibling = is_sibling_edition_dir(prepared.data_dir)](const std::shared_ptr<Window>& window) {
                ManagedStates& states = runtime.app.states;
                // Both tasks hold the window, so their pointer stays valid after it has closed and
                // cannot tell them so; this flag does. It is shared, and each opening makes a new
                // one, so closing an old window does not touch the tasks of a newer one.
                auto alive = std::make_shared<bool>(true);
                window->on_closed.add([alive] { *alive = false; });
                runtime.app.loop.spawn(evolution_peek_task(*states.demo_input, window, alive));
                runtime.app.loop.spawn(room_settings_supervisor({.loop = runtime.app.loop,
                                                                 .live = *states.live,
                                                                 .input = *states.demo_input,
                                                                 .window = window,
                                                                 .alive = alive,
                                                                 .files = files,
                                                                 .data_dir = data_dir,
                                                                 .sibling_edition = sibling,
                                                                 .memory = states.page_memory}));
                watch_webview(watch_services(runtime), window);
              },
          .on_navigated =
              [&runtime, reports = input_reports(runtime.app.loop, prepared.reports)](const std::shared_ptr<Window>&,
                                                                                      std::uint64_t watch_generation) {
                // Every navigation starts a task of its own, which is given the generation number
                // that came with it. The vendor hosts are read from the live session at that
                // moment.
                runtime.app.loop.spawn(vendor_watch_task({.loop = runtime.app.loop,
                                                          .webview = *runtime.webview,
                                                          .hosts = runtime.app.states.live->hosts(),
                                                          .reports = reports},
                                                         watch_generation));
              },
          .stop_video_streams =
              [&runtime] {
                if (runtime.app.states.video) stop_video_streams(runtime.app.states.video->stream);
              },
          .start_lobby = [&runtime](const std::string& site) { runtime.app.states.vendor_lobby->start(site); },
          .close_lobby = [&runtime](std::string_view why) { runtime.app.states.vendor_lobby->close(why); },
          .report = [reports = input_reports(runtime.app.loop, prepared.reports)](
                        std::string_view kind, std::string_view message,
                        OrderedJson context) { queue_vendor_report(reports, kind, message, std::move(context)); },
          .resume_target = [&runtime](const Url& given) { return runtime.app.states.vendor_resume->decide(given); }};
}

// Starts this program again after `delay`.
std::function<Result<void, std::pair<std::string, IoError>>(Duration)> relauncher(Files& files, Path data_dir) {
  // The program's path is looked up when a relaunch is asked for, not when this function is made.
  // A failed lookup adds the step "current_exe" to those that start_relaunch can name.
  return [&files, data_dir = std::move(data_dir)](Duration delay) -> Result<void, std::pair<std::string, IoError>> {
    const IoResult<Path> program = current_executable();
    if (!program) return tl::unexpected(std::pair(std::string("current_exe"), program.error()));
    return start_relaunch(files, data_dir, *program, delay);
  };
}

// Needs the browser, the live session and the demo input, all of which are dereferenced here. The
// vendor window does not exist yet.
void setup_supervision(AppRuntime& runtime, const SetupEnvironment& environment, const Prepared& prepared) {
  ManagedStates& states = runtime.app.states;
  EventLoop& loop = runtime.app.loop;
  const InputReports reports = input_reports(loop, prepared.reports);
  // The main window is looked up anew at each call, through the pointer that the runtime clears
  // before it destroys the browser. A late call therefore gets null and not a window of a browser
  // that has gone.
  states.webview_recovery = std::make_shared<WebviewRecovery>(WebviewRecoveryServices{
      .loop = loop,
      .files = environment.files,
      .data_dir = prepared.data_dir,
      .reports = reports,
      .report_repeated_crash = [state = prepared.reports](
                                   std::string_view marker, std::uint32_t limit,
                                   Json context) { report_repeated_crash(*state, marker, limit, std::move(context)); },
      .start_relaunch = relauncher(environment.files, prepared.data_dir),
      .release_single_instance = release_single_instance,
      .request_exit = runtime.app.request_exit,
      .main_window =
          [&runtime] { return runtime.app.webview ? runtime.app.webview->find_window(window_label::main) : nullptr; }});
  // `reopen` reads `states.vendor` only when it is called. That is why the recovery can be made
  // first, although the vendor window's hooks in turn lead back to the recovery.
  states.vendor_recovery = std::make_shared<VendorRecovery>(
      VendorRecoveryServices{.loop = loop,
                             .files = environment.files,
                             .data_dir = prepared.data_dir,
                             .reports = reports,
                             .webview = *runtime.webview,
                             .live = *states.live,
                             .input = *states.demo_input,
                             .stop_video_streams =
                                 [&states] {
                                   if (states.video) stop_video_streams(states.video->stream);
                                 },
                             .reopen = [&states](const Url& target) { return states.vendor->reopen(target); }});
  states.vendor_lobby =
      std::make_shared<VendorLobby>(VendorLobbyServices{.loop = loop, .webview = *runtime.webview, .reports = reports});
  states.vendor_parked = std::make_shared<VendorParkedWatcher>(
      VendorParkedServices{.loop = loop, .webview = *runtime.webview, .live = *states.live, .reports = reports});
  states.webview_priority = std::make_shared<WebviewPriority>(WebviewPriorityServices{
      .loop = loop, .webview = *runtime.webview, .reports = reports, .raise = raise_process_priority});
  states.vendor_resume = std::make_shared<VendorResume>(VendorResumeServices{.loop = loop,
                                                                             .files = environment.files,
                                                                             .data_dir = prepared.data_dir,
                                                                             .reports = reports,
                                                                             .webview = *runtime.webview,
                                                                             .live = *states.live});
}

Result<> setup_store(AppRuntime& runtime, const SetupEnvironment& environment, Prepared& prepared) {
  set_startup_stage("setup_store");
  runtime.app.local_app_data = prepared.local_app_data;
  TRY(data_dir_from_config(prepared.config, prepared.local_app_data));
  const std::optional<Url> origin = Url::parse(prepared.config.server_origin);
  if (!origin) return fail(config_message::origin_required);
  // The origin and the hosts are read before the bridge is made, so an unusable one ends setup
  // before the early bridge start has been spawned.
  VendorHosts hosts = TRY(read_vendor_hosts(environment.files, prepared.resources));
  const std::shared_ptr<HostBridge> bridge =
      new_host_bridge({prepared.host.program, prepared.host.arguments}, prepared.reports, single_instance_handle(),
                      {.loop = runtime.app.loop,
                       .start_process = system_process_starter(runtime.app.loop),
                       .files = environment.files});
  // Beside the browser, which setup starts next: the task runs once setup waits for the browser's first answer.
  runtime.app.loop.spawn(start_bridge_early(bridge));
  // The exit steps are filled in as soon as there is something to end, so an exit during a later
  // stage already finds them. These two share the bridge and keep it alive for the final steps.
  runtime.exit_steps.set_bridge_shutdown = [bridge] { bridge->raise_shutdown(); };
  runtime.exit_steps.bridge_shutdown = [bridge] { return bridge_shutdown(*bridge); };
  runtime.app.states.desktop = std::make_shared<DesktopState>(
      DesktopState{prepared.config.device_name, prepared.data_dir, bridge, prepared.reports});
  // A store that does not open has said why; the live session then refuses every order.
  SharedStore store =
      open_shared_store({environment.files, runtime.app.loop, failure_channel()}, prepared.data_dir, origin->origin());
  // The hosts are passed on unmoved here and moved from in the next statement. Swapping the two
  // would leave the live session with a moved-from list.
  runtime.app.states.live = std::make_shared<LiveManager>(runtime.app.loop, hosts, live_reports(), std::move(store));
  runtime.app.states.demo_input = std::make_shared<DemoInput>(runtime.app.loop, std::move(hosts),
                                                              input_reports(runtime.app.loop, prepared.reports));
  runtime.app.states.video = std::make_shared<VideoStreams>(runtime.app);
  // They live until the application ends.
  settle_published_results(*runtime.app.states.live, *runtime.app.states.demo_input);
  runtime.app.states.health =
      std::make_shared<Health>(runtime.app.loop, input_reports(runtime.app.loop, prepared.reports));
  // The state is looked up when the step runs and tested for null, so the step depends on nothing
  // but the runtime.
  runtime.exit_steps.shutdown_live = [&runtime] {
    if (runtime.app.states.live) runtime.app.states.live->shut_down();
  };
  // Binding null takes the page's channel away from the live session.
  runtime.exit_steps.forget_interface = [&runtime] {
    if (runtime.app.states.live) runtime.app.states.live->bind_channel(nullptr);
  };
  return {};
}

// Hands the browser the assets and grants of the context and sends its commands to invoke_handler.
// The runtime is held by reference, so it must outlive the browser, which it owns.
WebviewServices webview_services(AppRuntime& runtime, const AppContext& context) {
  return {.assets = context.assets, .grants = context.grants, .on_command = [&runtime](CommandCall& call) {
            return invoke_handler(call, runtime.app);
          }};
}

// The references stay valid across each suspension because setup, whose frame holds the
// environment and `prepared`, awaits this task.
Task<Result<>> setup_window(AppRuntime& runtime, const SetupEnvironment& environment, const Prepared& prepared) {
  set_startup_stage("setup_window");
  // The profile lies inside the data folder, so installations with different data folders do not
  // share a browser profile.
  BrowserOptions browser{.executable = environment.browser,
                         .profile_folder = prepared.data_dir / "browser",
                         .arguments = background_flags};
  if (const IoResult<> made = environment.files.create_directories(browser.profile_folder); !made) {
    co_return fail("The browser profile folder cannot be made: " + made.error().text());
  }
  runtime.webview = CO_TRY(co_await environment.start_webview(browser, webview_services(runtime, environment.context)));
  // A borrowed pointer; the runtime keeps the ownership. AppRuntime::finish sets it to null before
  // it resets the browser.
  runtime.app.webview = runtime.webview.get();
  // Comes after the browser's start, as it dereferences the browser, and before any window is
  // opened, since the watches placed on windows call the states made here.
  setup_supervision(runtime, environment, prepared);
  runtime.app.states.vendor = std::make_shared<VendorWindow>(runtime.app.loop, *runtime.webview,
                                                             *runtime.app.states.live, *runtime.app.states.demo_input,
                                                             vendor_hooks(runtime, prepared, environment.files));
  runtime.exit_steps.stop_video_streams = [&runtime] {
    if (runtime.app.states.video) stop_video_streams(runtime.app.states.video->stream);
  };
  runtime.exit_steps.stop_demo_input = [&runtime] {
    if (runtime.app.states.demo_input) runtime.app.states.demo_input->stop_demo_input();
  };
  // An end of the browser before the main window opened must end the application too.
  runtime.watch_browser();
  const std::shared_ptr<Window> window = CO_TRY(
      co_await runtime.webview->open_window(main_window_options(main_window_scripts(prepared.config.device_name))));
  runtime.watch_main_window(*window);
  // The step is marked before the trace is taken, so the line includes the load itself. When the
  // trace holds no steps, nothing is logged.
  window->on_navigation_completed.add([reports = prepared.reports](const NavigationOutcome&) {
    mark_start_step("entry_page_loaded");
    LogFields fields;
    for (StartStep& step : take_start_trace()) fields.emplace_back(std::move(step.name), std::to_string(step.ms));
    if (!fields.empty()) write_host_log(*reports, "start_steps", std::move(fields));
  });
  watch_webview(watch_services(runtime), window);
  co_return Result<>();
}

// Runs only once the main window is open. Nothing here reports back to setup: the tasks are
// spawned on the loop and the sender and the instance thread go on by themselves.
void setup_after_window(AppRuntime& runtime, const Prepared& prepared) {
  set_startup_stage("setup_after_window");
  EventLoop& loop = runtime.app.loop;
  loop.spawn(runtime.app.states.vendor_parked->run());
  if (prepared.vendor_hang_test) loop.spawn(runtime.app.states.vendor_recovery->vendor_hang_test_task());
  start_report_sender(prepared.reports);
  // Last, once the window that it brings forward exists.
  spawn_single_instance_thread(
      [&loop, &runtime] {
        // The callback is made for another thread, while windows belong to the loop, so the work
        // is posted. The browser and the window are looked up inside the posted step, because
        // either may have gone by the time it runs.
        loop.post([&runtime] {
          if (!runtime.app.webview) return;
          if (const std::shared_ptr<Window> main = runtime.app.webview->find_window(window_label::main)) main->focus();
        });
      },
      prepared.reports);
}

}  // namespace

Path connection_host_program(Files& files, const Path& resources) {
  const Path joined = resources / "client" / "Quorvane.Client.exe";
  // Falls back to the joined path when it cannot be made canonical, so the result is absolute
  // whenever `resources` is.
  return files.canonical(joined).value_or(joined);
}

// Each option and its value are separate elements, so a device name or folder with spaces needs no
// quoting here. The switch for local HTTP is added only when the configuration allows it.
std::vector<std::string> connection_host_arguments(const DesktopConfig& config, const Path& data_dir) {
  std::vector<std::string> arguments = {"--bridge",        "--server",      config.server_origin, "--state-dir",
                                        data_dir.string(), "--device-name", config.device_name};
  if (config.allow_local_http) arguments.emplace_back("--allow-local-http");
  return arguments;
}

// In the default namespace the test stays off whatever the environment says, and a different case
// of ASCII letters does not get round that. In any other namespace it is on only if the variable
// exists; an empty function counts as no variable.
bool vendor_hang_test_enabled(std::string_view state_namespace, const std::function<bool()>& variable_exists) {
  return !equals_ignoring_ascii_case(state_namespace, default_state_namespace) && variable_exists && variable_exists();
}

// The environment is taken by value and `prepared` is a local, so both live in this coroutine's
// frame while the stages refer to them. The first failure is returned at once, and no later stage
// sees a Prepared that an earlier one left half filled.
Task<Result<>> setup(AppRuntime& runtime, SetupEnvironment environment) {
  Prepared prepared;
  CO_TRY(setup_paths(environment, prepared));
  CO_TRY(setup_config(runtime, environment, prepared));
  CO_TRY(setup_store(runtime, environment, prepared));
  // The only stage that suspends. Tasks spawned by the earlier stages, such as the early start of
  // the bridge, get their first turn on the loop while this one waits.
  CO_TRY(co_await setup_window(runtime, environment, prepared));
  setup_after_window(runtime, prepared);
  co_return Result<>();
}

}  // namespace quorvane
