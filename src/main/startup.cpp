#include "main/startup.h"

#include <cstdlib>
#include <iostream>

#include "base/panic.h"
#include "base/text.h"
#include "live/failure_text.h"
#include "main/command_line.h"
#include "main/config.h"
#include "main/context/app_context.h"
#include "main/setup.h"
#include "main/single_instance.h"
#include "main/startup_stage.h"
#include "platform/activation.h"
#include "platform/environment.h"
#include "platform/exit_note.h"
#include "platform/large_stack.h"
#include "platform/process_watch.h"
#include "platform/program_search.h"
#include "platform/termination.h"
#include "reports/failure.h"
#include "reports/host_log.h"
#include "reports/panic_report.h"
#include "reports/startup_context.h"
#include "update/keeper.h"
#include "update/keeper_copy.h"
#include "webview/browser.h"

namespace quorvane {
namespace {

constexpr std::size_t context_stack_bytes = 8'388'608;
constexpr int refused_mode_code = 2;
constexpr int failed_start_code = 70;
constexpr int fault_code = 101;

StartupFailure io_failure(std::string text, std::string_view kind = io_kind::other) {
  return {std::move(text), FailureKind::io, kind};
}

StartupFailure webview_failure(std::string text, std::string_view name) {
  return {std::move(text), FailureKind::webview, name};
}

// The vendor's game domains, for the access table.
Result<std::vector<std::string>, StartupFailure> read_game_domains(Files& files, const Path& resources) {
  const IoResult<std::string> text = files.read(resources / "vendor-hosts.json", 65'536);
  if (!text) return fail(io_failure("The vendor host list cannot be read.", text.error().kind));
  const auto json = parse_json_strict(*text, 2);
  const Json& domains = json ? member(*json, "evolutionDomains") : Json();
  std::vector<std::string> names;
  for (const Json& domain : domains.is_array() ? domains : Json::array()) {
    if (domain.is_string()) names.push_back(domain.get<std::string>());
  }
  if (names.size() != 4) return fail(io_failure("The vendor host list is invalid.", io_kind::invalid_data));
  return names;
}

// The browser of QUORVANE_BROWSER, else the system's own.
Result<Path, StartupFailure> find_browser() {
  if (const auto named = environment_variable("QUORVANE_BROWSER"); named && !named->empty()) {
    if (std::filesystem::is_regular_file(*named)) return Path(*named);
    return fail(webview_failure("The browser named in QUORVANE_BROWSER does not exist: " + *named, "BrowserMissing"));
  }
  if (const auto found = find_system_browser()) return *found;
  return fail(
      webview_failure("No browser was found: install chromium or name one in QUORVANE_BROWSER.", "BrowserMissing"));
}

AppContext build_context_on_large_stack(AssetStoreRecord web_assets, const std::vector<std::string>& domains) {
  std::optional<AppContext> context;
  const LargeStackOutcome outcome = run_with_stack(context_stack_bytes, [&] {
    set_thread_name("app-context");
    context = generate_app_context(web_assets, domains);
  });
  invariant(outcome != LargeStackOutcome::not_started, "the context thread could not be started");
  if (outcome == LargeStackOutcome::panicked) {
    std::cerr << "The generated application context panicked during its creation.\n";
    write_exit_note(fault_code);
    std::exit(fault_code);
  }
  return std::move(*context);
}

void record_instance_failure(const std::optional<Path>& data_dir) {
  const std::optional<InstanceCallFailure> failed = take_instance_call_failure();
  if (!failed || !data_dir) return;
  record_failure_now(*data_dir, "instance", failed->call, "api_failed", {{"os", failed->os_code}});
}

Task<> start_application(AppRuntime& runtime, SetupEnvironment environment) {
  // Setup's own stages follow "running", and the last of them stays for the life of the process.
  const Result<> ready = co_await setup(runtime, std::move(environment));
  if (ready) co_return;
  const std::string message = "Failed to setup app: error encountered during setup hook: " + ready.error();
  run_guarded([&] { panic_built(message); });
  runtime.request_exit(fault_code);
}

Result<int, StartupFailure> run(std::vector<std::string> arguments, AssetStoreRecord web_assets) {
  set_startup_stage("options");
  if (!arguments.empty()) return fail(io_failure(std::string(launch_overrides_refused)));
  Files& files = system_files();
  const IoResult<Path> executable = current_executable();
  if (!executable) return fail(io_failure("The program cannot find its own file.", executable.error().kind));
  const std::optional<std::string> state_namespace = read_state_namespace(files, *executable);
  const std::optional<Path> data_dir = local_data_dir(environment_variable("LOCALAPPDATA"), state_namespace);
  if (data_dir) {
    set_startup_context(*data_dir, "app");
    arm_exit_note(*data_dir);
  }

  set_startup_stage("instance");
  if (check_single_instance(files, instance_names_folder(), instance_names(state_namespace)) ==
      InstanceRole::another_runs) {
    return 0;
  }
  record_instance_failure(data_dir);

  set_startup_stage("keeper");
  if (!environment_variable("QUORVANE_NO_KEEPER") && data_dir) start_keeper(*data_dir);

  set_startup_stage("builder");
  const std::vector<std::string> domains = TRY(read_game_domains(files, resources_dir(*executable)));
  const AppContext context = build_context_on_large_stack(web_assets, domains);
  const Path browser = TRY(find_browser());
  const std::unique_ptr<SystemEventLoop> loop = SystemEventLoop::create();
  AppRuntime runtime(*loop, [&loop] { loop->stop(); });
  watch_termination(*loop, [&runtime] { runtime.request_exit(0); });

  set_startup_stage("running");
  loop->spawn(start_application(
      runtime, {.files = files,
                .resource_folder = executable->parent_path(),
                .local_app_data = environment_variable("LOCALAPPDATA"),
                .vendor_hang_variable = [] { return environment_variable("QUORVANE_TEST_VENDOR_HANG").has_value(); },
                .browser = browser,
                .start_webview =
                    [&loop](BrowserOptions options, WebviewServices services) {
                      return start_browser(*loop, system_process_starter(*loop), std::move(options),
                                           std::move(services));
                    },
                .context = context}));
  loop->run();
  loop->drop_tasks();
  return runtime.exit_code().value_or(0);
}

int run_keeper_mode(const KeeperMode& keeper) {
  return run_keeper(keeper.application, keeper.executable, keeper.data_dir);
}

int run_update_mode(const UpdateMode& update) {
  set_startup_context(update.request.data_dir, "updater");
  return run_update(update.request);
}

}  // namespace

std::string startup_failure_reason(const StartupFailure& failure) {
  switch (failure.kind) {
    case FailureKind::io: return "io_" + std::string(failure.detail);
    case FailureKind::webview: {
      const std::string_view name = failure.detail;
      const auto end = std::ranges::find_if_not(name, [](char c) { return is_ascii_alphanumeric(c) || c == '_'; });
      return "webview_" + std::string(name.substr(0, std::min<std::size_t>(end - name.begin(), 18)));
    }
    case FailureKind::other: return "other";
  }
  return "other";
}

void report_startup_failure(const StartupFailure& failure) {
  const std::optional<Path> data_dir = startup_context().data_dir;
  if (!data_dir) return;
  record_failure_now(*data_dir, "startup", startup_stage(), startup_failure_reason(failure),
                     {{"what", sanitize_failure_text(failure.text, 120)}});
}

void start_keeper(const Path& data_dir) {
  Files& files = system_files();
  (void)files.create_directories(data_dir);
  (void)files.write(last_start_path(data_dir), std::to_string(std::max<std::int64_t>(system_clock().unix_ms(), 0)));
  (void)files.remove(data_dir / "relaunch.cmd");
  const auto reports = new_report_state(data_dir, "");

  Result<std::unique_ptr<Process>> keeper = fail("");
  Result<KeeperCopy> copy = prepare_keeper_copy(data_dir, files);
  if (copy) {
    const Path folder = copy->copy.parent_path();
    const std::string own_name = copy->copy.filename().string();
    for (const DirectoryEntry& entry : files.list(folder).value_or(std::vector<DirectoryEntry>{})) {
      if (entry.name.starts_with("quorvane-keeper-") && entry.name != own_name) (void)files.remove(folder / entry.name);
    }
    keeper = spawn_detached(copy->copy, {std::string(keeper_flag), std::to_string(current_process_id()),
                                         copy->executable.string(), data_dir.string()});
  } else {
    keeper = fail(copy.error());
  }
  if (keeper) {
    write_host_log(*reports, "keeper", {{"result", "spawned"}, {"keeperPid", std::to_string((*keeper)->id())}});
    return;
  }
  write_host_log(*reports, "keeper", {{"result", "spawn_failed"}, {"why", keeper.error()}});
  const SplitFailure split = split_os_failure(keeper.error());
  record_failure_now(data_dir, "keeper", "spawn", split.step, {{"os", split.os_code ? Json(*split.os_code) : Json()}});
}

int run_process(std::vector<std::string> arguments, AssetStoreRecord web_assets) {
  install_panic_reports();
  const CommandLine mode = parse_command_line(std::move(arguments));
  if (std::holds_alternative<RefusedMode>(mode)) return refused_mode_code;
  if (const auto* keeper = std::get_if<KeeperMode>(&mode)) return run_keeper_mode(*keeper);
  if (const auto* update = std::get_if<UpdateMode>(&mode)) return run_update_mode(*update);

  const Result<int, StartupFailure> outcome = run(std::get<ApplicationMode>(mode).arguments, web_assets);
  const int code = outcome ? *outcome : failed_start_code;
  if (!outcome) {
    report_startup_failure(outcome.error());
    // The cause is in the event log and the report; the operator's console gets the one fixed line.
    std::cerr << could_not_start << '\n';
  }
  write_exit_note(static_cast<ExitCode>(code));
  return code;
}

}  // namespace quorvane
