#include "update/apply_update.h"

#include "base/async.h"
#include "base/text.h"
#include "base/version.h"
#include "platform/console.h"
#include "platform/process_watch.h"
#include "reports/failure.h"
#include "reports/host_log.h"
#include "update/keeper_copy.h"
#include "update/scripts.h"
#include "update/updates_folder.h"

namespace quorvane {
namespace {

constexpr auto confirmation_wait = 3s;
constexpr auto confirmation_poll = 50ms;

struct Checked {
  Path installer;
  Path folder;
  Path executable;
};

bool same_components(const Path& left, const Path& right) {
  return std::ranges::equal(left.lexically_normal(), right.lexically_normal());
}

// A folder whose last three names are those of the updates folder is taken only right where the updates folder would
// lie under the local application data folder, so that no other folder of that shape hands an installer on.
bool is_updates_dir_under(const Path& folder, const Path& local_app_data, Edition edition) {
  const Path normal = folder.lexically_normal();
  const Path base = normal.parent_path().parent_path().parent_path();
  return is_updates_dir(normal, edition) && same_components(base, local_app_data);
}

std::string text_or_dash(const Path& path) {
  const std::string text = path.filename().string();
  return text.empty() || !is_valid_utf8(text) ? "-" : text;
}

class Application {
 public:
  Application(ApplyUpdateHost host, std::string name) : host_(std::move(host)), name_(std::move(name)) {}

  ReportState& state() { return *host_.state; }
  ApplyUpdateHost& host() { return host_; }
  const std::string& name() const { return name_; }

  void log(std::string_view result, LogFields more = {}) {
    LogFields fields = {{"name", name_}, {"result", std::string(result)}};
    for (LogField& field : more) fields.push_back(std::move(field));
    write_host_log(state(), "update_apply", std::move(fields));
  }

  void record(std::string_view stage, std::string_view reason, FailureFields fields = {}) {
    record_failure_now(state().data_dir, "update", stage, reason, std::move(fields), state().files, state().clock);
  }

 private:
  ApplyUpdateHost host_;
  std::string name_;
};

Result<Checked> check_installer(Application& app, const Path& given) {
  Files& files = app.state().files;
  const Path& local_app_data = app.host().local_app_data;
  const Edition edition = edition_of_data_dir(app.state().data_dir);
  const Path updates = updates_dir(local_app_data, edition);

  const auto installer = files.canonical(given);
  if (!installer) return app.log("canonicalize_failed"), fail("update_missing");
  const auto canonical_updates = files.canonical(updates);
  if (!canonical_updates) return app.log("updates_dir_missing"), fail("update_missing");
  const Path folder = installer->parent_path();
  if (folder.empty() || folder == *installer) return app.log("no_parent"), fail("update_rejected_path");
  const auto canonical_base = files.canonical(local_app_data);
  if (!same_components(folder, *canonical_updates) &&
      !(canonical_base && is_updates_dir_under(folder, *canonical_base, edition))) {
    app.log("outside_updates_folder", {{"resolved", log_path_text(local_app_data, *installer)},
                                       {"updates", log_path_text(local_app_data, updates)}});
    return fail("update_rejected_path");
  }
  const std::string file_name = installer->filename().string();
  const std::size_t dot = file_name.rfind('.');
  if (file_name.empty() || file_name == ".." || dot == std::string::npos || dot == 0 ||
      file_name.substr(dot + 1) != "exe") {
    return app.log("not_an_exe"), fail("update_rejected_type");
  }
  const auto status = files.status(*installer);
  if (!status || status->kind != FileKind::file) return app.log("not_a_file"), fail("update_rejected_type");
  auto executable = current_executable();
  if (!executable) return app.log("current_exe_failed"), fail("update_rejected_self");
  return Checked{*installer, folder, *executable};
}

Json hand_over_marker(const Checked& checked, const std::string& via, std::int64_t now_ms) {
  return {{"at", format_rfc3339(now_ms)},
          {"from", std::string(app_version())},
          {"runner", "keeper"},
          {"to", installer_version(text_or_dash(checked.installer))},
          {"via", via}};
}

void write_marker(Application& app, const Path& folder, const Json& marker, FailureFields extra = {}) {
  auto written = app.state().files.write(folder / "applied.json", to_json_text(marker));
  if (written) return;
  const IoErrorDetail detail = io_error_detail(written.error());
  FailureFields fields = {{"os", detail.os_code ? Json(*detail.os_code) : Json()}};
  for (auto& field : extra) fields.push_back(std::move(field));
  app.record("mark_write", detail.kind, std::move(fields));
}

// The console script that installs and reopens the program when the runner cannot start. Gives the failure text.
std::optional<std::string> run_fallback(Application& app, const Checked& checked) {
  const Path updates = updates_dir(app.host().local_app_data, edition_of_data_dir(app.state().data_dir));
  const Path script = updates / "apply-update.cmd";
  const Path result_file = checked.folder / "apply-result.txt";
  const std::string text = apply_update_script(text_or_dash(checked.installer), display_path_text(checked.installer),
                                               display_path_text(result_file), display_path_text(checked.executable));
  if (auto written = app.state().files.write(script, text); !written) {
    return "write_script:os" + std::to_string(written.error().os_code.value_or(0));
  }
  const std::vector<Path> paths = {checked.installer, result_file, checked.executable};
  Result<> opened;
  if (app.host().open_console) {
    opened = app.host().open_console(script, paths);
  } else if (auto console = run_cmd_script(script, ConsoleScript::apply_update, paths); !console) {
    opened = fail(console.error());
  }
  if (!opened) return "console_open:" + opened.error();
  return std::nullopt;
}

Task<> apply(CommandCall call, EventLoop& loop, Application app, Checked checked, Json marker) {
  const Path data_dir = app.state().data_dir;
  const Path handed_on = display_path_text(checked.installer);
  auto starter = app.host().start_runner;
  Files& files = app.state().files;
  Clock& clock = app.state().clock;
  Result<RunnerStart> runner = fail("runner_join");
  try {
    runner = co_await run_blocking(loop, [starter, data_dir, handed_on, &files, &clock]() -> Result<RunnerStart> {
      return starter ? starter(data_dir, handed_on) : start_update_runner(data_dir, handed_on, files, clock);
    });
  } catch (...) {
    runner = fail("runner_join");
  }

  if (runner) {
    app.log("runner", {{"runnerPid", std::to_string(runner->id)}, {"marked", runner->confirmed ? "true" : "false"}});
  } else {
    const std::string why = runner.error();
    app.log("runner_failed", {{"why", why}});
    marker["runner"] = "cmd";
    marker["why"] = why;
    write_marker(app, updates_dir(app.host().local_app_data, edition_of_data_dir(data_dir)), marker,
                 {{"runner", "cmd"}});
    app.record("runner", "failed", {{"why", why}});
    if (const auto failure = run_fallback(app, checked)) {
      const SplitFailure split = split_os_failure(*failure);
      app.record("cmd", split.step, {{"os", split.os_code ? Json(*split.os_code) : Json()}});
      call.reply(fail("update_launch_failed"));
      co_return;
    }
  }
  if (app.host().release_single_instance) app.host().release_single_instance();
  call.reply(Json());
  if (app.host().exit_application) app.host().exit_application(0);
}

}  // namespace

bool runner_named_in_stage(Files& files, const Path& stage_file, ProcessId id) {
  const auto text = files.read(stage_file, 65'536);
  if (!text) return false;
  const Json stage = Json::parse(*text, nullptr, false);
  const Json& pid = member(stage, "runnerPid");
  return pid.is_number_unsigned() && pid.get<std::uint64_t>() == id;
}

Result<RunnerStart> start_update_runner(const Path& data_dir, const Path& installer, Files& files, Clock& clock) {
  const KeeperCopy copy = TRY(prepare_keeper_copy(data_dir, files));
  const Path folder = installer.parent_path();
  if (folder.empty()) return fail("no_parent");
  const Path stage_file = folder / "apply-stage.json";
  auto runner = TRY(spawn_detached(copy.copy,
                                   {"--quorvane-update", std::to_string(current_process_id()), copy.executable.string(),
                                    data_dir.string(), installer.string()},
                                   copy.copy.parent_path()));
  const ProcessId id = runner->id();
  const Instant start = clock.now();
  while (true) {
    if (runner_named_in_stage(files, stage_file, id)) return RunnerStart{id, true};
    if (const auto ended = runner->wait(0ms); ended && *ended) {
      if (runner_named_in_stage(files, stage_file, id)) return RunnerStart{id, true};
      return fail("runner_exit_" + std::to_string(**ended));
    }
    if (clock.since(start) >= confirmation_wait) return RunnerStart{id, false};
    clock.block_for(confirmation_poll);
  }
}

void desktop_apply_update(CommandCall& call, EventLoop& loop, ApplyUpdateHost host) {
  if (host.local_app_data.empty()) {
    record_failure_now(host.state->data_dir, "update", "apply", "no_localappdata", {}, host.state->files,
                       host.state->clock);
    return call.reply(fail("local data unavailable"));
  }
  const std::string given = std::string(as_text(member(call.arguments(), "path")).value_or(""));
  const std::string_view via_given = as_text(member(call.arguments(), "via")).value_or("");
  const std::string via = via_given == "start" || via_given == "auto" || via_given == "user" || via_given == "open"
                              ? std::string(via_given)
                              : "-";
  Application app(std::move(host), text_or_dash(Path(given)));
  auto checked = check_installer(app, Path(given));
  if (!checked) return call.reply(fail(checked.error()));
  app.log("accepted", {{"via", via}});

  Files& files = app.state().files;
  const Json marker = hand_over_marker(*checked, via, app.state().clock.unix_ms());
  const Path updates = updates_dir(app.host().local_app_data, edition_of_data_dir(app.state().data_dir));
  for (const char* stale : {"apply-result.txt", "apply-stage.json", "update-window.done"})
    (void)files.remove(updates / stale);
  write_marker(app, updates, marker);
  loop.spawn(apply(std::move(call), loop, std::move(app), std::move(*checked), marker));
}

}  // namespace quorvane
