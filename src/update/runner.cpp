#include "update/runner.h"

#include "base/text.h"
#include "platform/console.h"
#include "platform/process_watch.h"
#include "reports/failure.h"
#include "reports/host_log.h"
#include "reports/report_entries.h"
#include "update/keeper_copy.h"
#include "update/scripts.h"
#include "update/updates_folder.h"

namespace quorvane {
namespace {

constexpr auto application_wait = 30s;
constexpr auto before_installer = 1s;
constexpr auto installer_poll = 250ms;
constexpr std::int64_t installer_limit_s = 599;
constexpr auto after_kill_wait = 5s;
constexpr auto window_close_wait = 5s;
constexpr int window_wait_bound = 691;
constexpr int relaunch_attempts = 3;

class SystemRunnerWorld final : public RunnerWorld {
 public:
  bool wait_for_application(ProcessId id, Duration limit) override {
    auto watched = WatchedProcess::open(id);
    if (!watched) return true;
    return (*watched)->wait(limit).value_or(false);
  }

  Result<std::unique_ptr<Process>> start_installer(const Path& installer, const Path& folder) override {
    auto started = Process::start({.program = installer,
                                   .arguments = {"/S"},
                                   .working_directory = folder,
                                   .lifetime = ProcessLifetime::detached});
    if (!started) return fail("os" + std::to_string(started.error().os_code.value_or(0)));
    return std::move(*started);
  }

  Result<std::unique_ptr<Process>> open_window(const Path& script, const Path& done_file) override {
    return run_cmd_script(script, ConsoleScript::update_window, {done_file});
  }

  Result<std::unique_ptr<Process>> relaunch(const Path& executable) override {
    return spawn_detached(executable, {}, executable.parent_path());
  }

  ProcessId own_id() const override { return current_process_id(); }
};

bool has_ended(Process& process) {
  const auto ended = process.wait(0ms);
  return ended && ended->has_value();
}

std::string os_failure(const IoError& error) { return "os" + std::to_string(error.os_code.value_or(0)); }

FailureFields error_fields(const IoError& error, const std::string& end) {
  const IoErrorDetail detail = io_error_detail(error);
  return {{"os", detail.os_code ? Json(*detail.os_code) : Json()}, {"end", end}};
}

struct Installation {
  std::string end;
  std::optional<std::string> why;
  bool window_closed = false;
  std::int64_t install_ms = 0;
};

// Runs the installer silently for at most 600 s, noting in the stage file when the user closes the window.
Installation install(const UpdateRequest& request, ReportState& state, RunnerWorld& world, StageWriter& stage,
                     Process* window) {
  Clock& clock = state.clock;
  const Path folder = request.installer.parent_path();
  Installation result;
  const Instant started_at = clock.now();
  bool seen_closed = window != nullptr && has_ended(*window);
  auto installer = world.start_installer(request.installer, folder);
  if (!installer) {
    result.end = "spawn_failed";
    result.why = installer.error();
  } else {
    stage.set("phase", "installing");
    stage.set("installerPid", (*installer)->id());
    stage.write();
    while (true) {
      if (window != nullptr && !seen_closed && has_ended(*window)) {
        seen_closed = true;
        stage.set("windowClosed", true);
        stage.write();
      }
      const auto ended = (*installer)->wait(0ms);
      if (!ended) {
        result.end = "wait_failed";
        result.why = os_failure(ended.error());
        break;
      }
      if (*ended) {
        result.end = std::to_string(**ended);
        break;
      }
      if (whole_seconds(clock.since(started_at)) > installer_limit_s) {
        if (!(*installer)->kill()) result.why = "kill_failed";
        // An installer that outlives its kill is left behind rather than waited for without end.
        for (const Instant kill_at = clock.now(); !has_ended(**installer) && clock.since(kill_at) < after_kill_wait;) {
          clock.block_for(installer_poll);
        }
        result.end = "timeout";
        break;
      }
      clock.block_for(installer_poll);
    }
  }
  result.window_closed = seen_closed || (window != nullptr && has_ended(*window));
  result.install_ms = std::max<std::int64_t>(whole_ms(clock.since(started_at)), 0);
  return result;
}

void relaunch(const UpdateRequest& request, ReportState& state, RunnerWorld& world, const std::string& version,
              const std::string& end) {
  std::string why;
  for (int attempt = 1; attempt <= relaunch_attempts; ++attempt) {
    if (attempt > 1) state.clock.block_for(1s);
    auto started = world.relaunch(request.executable);
    if (started) {
      write_host_log(state, "update_runner", {{"result", "relaunched"}, {"appPid", std::to_string((*started)->id())}});
      return;
    }
    why = started.error();
  }
  write_host_log(state, "update_runner", {{"result", "relaunch_failed"}, {"why", why}});
  const Json entry = {{"kind", "update_failed"},
                      {"message", "업데이트 뒤 앱을 다시 켜지 못함 · " + why},
                      {"count", 1},
                      {"context", {{"stage", "relaunch"}, {"to", version}, {"exitCode", end}, {"why", why}}}};
  (void)queue_reports(state, Json::array({entry}));
}

}  // namespace

bool StageWriter::write() {
  auto written = files_.write(folder_ / "apply-stage.json", to_json_text(fields_));
  if (written) return true;
  last_error_ = written.error();
  return false;
}

RunnerWorld& system_runner_world() {
  static auto* const world = new SystemRunnerWorld;
  return *world;
}

int run_update(const UpdateRequest& request) {
  return run_update(request, new_report_state(request.data_dir, ""), system_runner_world());
}

int run_update(const UpdateRequest& request, const std::shared_ptr<ReportState>& state_pointer, RunnerWorld& world) {
  ReportState& state = *state_pointer;
  Files& files = state.files;
  Clock& clock = state.clock;
  const Path folder = request.installer.parent_path();
  if (folder.empty()) return 2;
  const std::string file_name = request.installer.filename().string();
  const std::string name = file_name.empty() || !is_valid_utf8(file_name) ? "-" : file_name;
  const std::string version = installer_version(name);
  const auto record = [&](std::string_view stage_name, std::string_view reason, FailureFields fields) {
    record_failure_now(request.data_dir, "update", stage_name, reason, std::move(fields), files, clock);
  };

  StageWriter stage(files, folder);
  stage.set("runner", "keeper");
  stage.set("phase", "started");
  stage.set("runnerPid", world.own_id());
  const bool staged = stage.write();
  write_host_log(state, "update_runner",
                 {{"result", "started"},
                  {"appPid", std::to_string(request.application)},
                  {"to", version},
                  {"staged", staged ? "true" : "false"}});

  const Path done_file = folder / "update-window.done";
  (void)files.remove(done_file);
  std::unique_ptr<Process> window;
  {
    const Path script = folder / "update-window.cmd";
    auto opened = [&]() -> Result<std::unique_ptr<Process>> {
      auto written = files.write(script, update_window_script(name, display_path_text(done_file), window_wait_bound));
      if (!written) return fail("script_os" + std::to_string(written.error().os_code.value_or(0)));
      return world.open_window(script, done_file);
    }();
    if (opened) {
      window = std::move(*opened);
      stage.set("window", "shown");
    } else {
      stage.set("window", "failed");
      write_host_log(state, "update_runner", {{"result", "window_failed"}, {"why", opened.error()}});
      record("window", "open_failed", {{"why", opened.error()}});
    }
  }

  const Instant wait_start = clock.now();
  const bool exited = world.wait_for_application(request.application, application_wait);
  const std::int64_t waited_ms = std::max<std::int64_t>(whole_ms(clock.since(wait_start)), 0);
  stage.set("phase", "app_exited");
  stage.set("appExited", exited);
  stage.set("appWaitMs", waited_ms);
  stage.write();
  write_host_log(state, "update_runner",
                 {{"result", exited ? "app_exited" : "app_still_running"}, {"waitMs", std::to_string(waited_ms)}});
  clock.block_for(before_installer);

  const Installation installation = install(request, state, world, stage, window.get());
  stage.set("phase", "done");
  stage.set("end", installation.end);
  stage.set("installMs", installation.install_ms);
  stage.set("windowClosed", installation.window_closed);
  if (installation.why) stage.set("why", *installation.why);
  stage.write();
  const auto result_written = files.write(folder / "apply-result.txt", installation.end);

  LogFields fields = {{"result", installation.end == "0" ? "installed" : "install_failed"},
                      {"exitCode", installation.end},
                      {"installMs", std::to_string(installation.install_ms)},
                      {"windowClosed", installation.window_closed ? "true" : "false"}};
  if (installation.why) fields.push_back({"why", *installation.why});
  write_host_log(state, "update_runner", std::move(fields));
  if (stage.last_error()) {
    record("stage_write", io_error_detail(*stage.last_error()).kind,
           error_fields(*stage.last_error(), installation.end));
  }
  if (!result_written) {
    record("result_write", io_error_detail(result_written.error()).kind,
           error_fields(result_written.error(), installation.end));
  }

  if (window) {
    Path part = done_file;
    part += ".part";
    const bool marked =
        files.write(part, installation.end == "0" ? "ok" : "fail") && files.rename(part, done_file, Overwrite::replace);
    if (!marked) record("window_done", "write_failed", {});
  }

  relaunch(request, state, world, version, installation.end);

  if (window) {
    const auto closed = window->wait(window_close_wait);
    if (!closed || !*closed) (void)window->kill();
    window.reset();
  }
  (void)files.remove(done_file);
  return 0;
}

}  // namespace quorvane
