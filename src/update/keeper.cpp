#include "update/keeper.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "base/text.h"
#include "platform/process_watch.h"
#include "reports/failure.h"
#include "reports/host_log.h"
#include "reports/repeated_crash.h"
#include "reports/report_entries.h"
#include "reports/restart_window.h"
#include "reports/startup_context.h"
#include "update/keeper_copy.h"

namespace quorvane {
namespace {

constexpr std::array<std::int64_t, 5> backoff_s = {15, 30, 60, 120, 300};
constexpr std::int64_t slow_period_s = 600;
constexpr std::int64_t slow_least_s = 15;
constexpr auto poll_interval = 500ms;
constexpr auto handoff_limit = 60s;

void log_keeper(ReportState& state, std::string_view result, LogFields fields) {
  fields.insert(fields.begin(), {"result", std::string(result)});
  write_host_log(state, "keeper", std::move(fields));
}

void record(ReportState& state, std::string_view reason, FailureFields fields) {
  record_failure_now(state.data_dir, "keeper", "restart", reason, std::move(fields), state.files, state.clock);
}

std::int64_t now_seconds(Clock& clock) { return std::max<std::int64_t>(clock.unix_seconds(), 0); }

// The wait after a refused cycle: ten minutes after the latest restart, within 15 s and 10 minutes.
std::int64_t slow_wait_s(const std::vector<std::int64_t>& times, std::int64_t now) {
  std::optional<std::int64_t> latest;
  for (const std::int64_t time : times) {
    if (time <= now) latest = std::max(latest.value_or(time), time);
  }
  if (!latest) return slow_least_s;
  const std::int64_t wait = *latest + slow_period_s - now;
  return wait < 0 ? slow_least_s : std::clamp(wait, slow_least_s, slow_period_s);
}

bool superseded(ReportState& state, std::uint64_t reference_ms) {
  const auto text = state.files.read(last_start_path(state.data_dir), 64);
  if (!text) return false;
  const std::string_view digits = trim(*text);
  const std::string_view bare = digits.starts_with('+') ? digits.substr(1) : digits;
  if (bare.empty() || !is_digits(bare, bare.size())) return false;
  const auto started = parse_integer<std::uint64_t>(digits);
  return started && *started > reference_ms;
}

class SystemKeeperWorld final : public KeeperWorld {
 public:
  SystemKeeperWorld(Files& files, Path data_dir) : files_(files), data_dir_(std::move(data_dir)) {}

  Result<Started> start_application(const Path& executable) override {
    auto started = spawn_detached(executable, {}, executable.parent_path());
    if (!started) return fail(started.error());
    process_ = std::move(*started);
    return Started{process_->id()};
  }

  IoResult<std::optional<ExitCode>> poll_application() override {
    const std::optional<ExitCode> seen = TRY(process_->wait(0ms));
    if (!seen) return std::nullopt;
    return application_exit_code(files_, data_dir_, process_->id(), seen);
  }

  void release_application() override { process_.reset(); }

 private:
  Files& files_;
  Path data_dir_;
  std::unique_ptr<Process> process_;
};

enum class Watch { handed_off, crashed, ended };

}  // namespace

bool is_crash_exit(ExitCode code) { return (code >> 28) == 0xC || code == 70 || code == 101; }

std::string exit_code_text(ExitCode code) { return fmt::format("0x{:08X}", code); }

Path keeper_marker_path(const Path& data_dir, ProcessId application) {
  return data_dir / "keeper" / ("watching-" + std::to_string(application));
}

Path last_start_path(const Path& data_dir) { return data_dir / "app-last-start.txt"; }

void keeper_loop(const std::shared_ptr<ReportState>& state, const Path& executable, const Path& data_dir,
                 ExitCode exit_code) {
  SystemKeeperWorld world(state->files, data_dir);
  keeper_loop(state, executable, data_dir, exit_code, world);
}

void keeper_loop(const std::shared_ptr<ReportState>& state_pointer, const Path& executable, const Path& data_dir,
                 ExitCode exit_code, KeeperWorld& world) {
  ReportState& state = *state_pointer;
  Files& files = state.files;
  Clock& clock = state.clock;
  const Path restarts = data_dir / "keeper-restarts.json";
  std::uint32_t attempt = 0;
  std::uint64_t reference_ms = static_cast<std::uint64_t>(std::max<std::int64_t>(clock.unix_ms(), 0));
  ExitCode current_code = exit_code;

  while (true) {
    const std::int64_t now = now_seconds(clock);
    const RestartDecision decision =
        restart_window_allows(read_restart_times(files, restarts), now, keeper_restart_limit);
    write_restart_times(files, restarts, decision.times);
    const std::string attempt_text = std::to_string(++attempt);

    if (decision.allowed) {
      const std::int64_t wait = backoff_s[std::min<std::size_t>(attempt, backoff_s.size()) - 1];
      log_keeper(state, "restart_wait", {{"attempt", attempt_text}, {"waitS", std::to_string(wait)}});
      clock.block_for(std::chrono::seconds(wait));
    } else {
      const std::int64_t wait = slow_wait_s(read_restart_times(files, restarts), now);
      log_keeper(state, "slow_wait",
                 {{"attempt", attempt_text},
                  {"recent", std::to_string(decision.times.size())},
                  {"waitS", std::to_string(wait)},
                  {"exitCode", exit_code_text(current_code)}});
      report_repeated_crash(state, "keeper-repeated.txt", keeper_restart_limit,
                            {{"attempts", attempt - 1},
                             {"exitCode", exit_code_text(current_code)},
                             {"recent", decision.times.size()},
                             {"source", "keeper"},
                             {"waitS", wait}});
      clock.block_for(std::chrono::seconds(wait));
      const std::int64_t after = now_seconds(clock);
      std::vector<std::int64_t> times = read_restart_times(files, restarts);
      std::erase_if(times, [&](std::int64_t time) { return time > after || after - time > restart_window_s - 1; });
      times.push_back(after);
      write_restart_times(files, restarts, times);
    }

    if (superseded(state, reference_ms)) return log_keeper(state, "superseded", {{"attempt", attempt_text}});

    const auto started = world.start_application(executable);
    if (!started) {
      if (!files.status(executable)) {
        log_keeper(state, "app_missing", {{"attempt", attempt_text}});
        return record(state, "app_missing", {{"attempt", attempt}});
      }
      log_keeper(state, "restart_failed", {{"attempt", attempt_text}, {"why", started.error()}});
      const SplitFailure split = split_os_failure(started.error());
      record(state, "spawn_failed", {{"attempt", attempt}, {"os", split.os_code ? Json(*split.os_code) : Json()}});
      continue;
    }

    const Instant start = clock.now();
    const Path marker = keeper_marker_path(data_dir, started->id);
    Watch watch = Watch::handed_off;
    while (true) {
      const auto polled = world.poll_application();
      if (!polled) {
        record(state, "wait_failed", {{"attempt", attempt}, {"os", polled.error().os_code.value_or(0)}});
        world.release_application();
        return;
      }
      if (const auto ended = *polled) {
        const std::string code_text = exit_code_text(*ended);
        if (is_crash_exit(*ended)) {
          current_code = *ended;
          log_keeper(state, "restart_crashed", {{"attempt", attempt_text}, {"exitCode", code_text}});
          record(state, "crashed_again", {{"attempt", attempt}, {"exitCode", code_text}});
          reference_ms = static_cast<std::uint64_t>(std::max<std::int64_t>(clock.unix_ms(), 0));
          watch = Watch::crashed;
        } else {
          log_keeper(state, "restart_exited", {{"attempt", attempt_text}, {"exitCode", code_text}});
          record(state, "exited", {{"attempt", attempt}, {"exitCode", code_text}});
          watch = Watch::ended;
        }
        break;
      }
      if (files.status(marker) || clock.since(start) >= handoff_limit) break;
      clock.block_for(poll_interval);
    }
    world.release_application();
    if (watch == Watch::crashed) continue;
    if (watch == Watch::ended) return;

    log_keeper(state, "restarted",
               {{"attempt", attempt_text},
                {"appPid", std::to_string(started->id)},
                {"handedOff", files.status(marker) ? "true" : "false"},
                {"aliveMs", std::to_string(whole_ms(clock.since(start)))}});
    const std::string first_code = exit_code_text(exit_code);
    const Json entry = {{"context", {{"action", "keeper_restart"}, {"attempts", attempt}, {"exitCode", first_code}}},
                        {"count", 1},
                        {"kind", "webview_crashed"},
                        {"message", "앱이 비정상 종료(" + first_code + ") · 지킴이가 다시 켬"}};
    (void)queue_reports(state, Json::array({entry}));
    return;
  }
}

int run_keeper(ProcessId application, const Path& executable, const Path& data_dir) {
  set_startup_context(data_dir, "keeper");
  const auto state = new_report_state(data_dir, "");
  const std::string pid_text = std::to_string(application);
  auto watched = WatchedProcess::open(application);
  if (!watched) {
    write_host_log(*state, "keeper", {{"result", "no_app"}, {"appPid", pid_text}});
    return 0;
  }
  const Path marker = keeper_marker_path(data_dir, application);
  (void)state->files.write(marker, "");
  const auto ended = (*watched)->wait(std::nullopt);
  (void)state->files.remove(marker);
  if (!ended || !*ended) {
    write_host_log(*state, "keeper", {{"result", "wait_failed"}, {"appPid", pid_text}});
    return 0;
  }
  const ExitCode code = application_exit_code(state->files, data_dir, application, std::nullopt);
  const bool crashed = is_crash_exit(code);
  write_host_log(
      *state, "keeper",
      {{"result", crashed ? "app_crashed" : "app_closed"}, {"appPid", pid_text}, {"exitCode", exit_code_text(code)}});
  if (crashed) keeper_loop(state, executable, data_dir, code);
  return 0;
}

}  // namespace quorvane
