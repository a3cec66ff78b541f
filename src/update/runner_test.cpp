#include "update/runner.h"

#include <gtest/gtest.h>

#include "reports/testing/report_fixture.h"

namespace quorvane {
namespace {

// A process on the simulated clock: it ends with `code` after `lifetime`, unless it refuses to be killed.
class FakeProcess final : public Process {
 public:
  FakeProcess(FakeEventLoop& clock, ProcessId id, std::optional<ExitCode> code, Duration lifetime, int& kills)
      : kills_(kills), clock_(clock), id_(id), code_(code), ends_at_(clock.now() + lifetime) {}

  ProcessId id() const override { return id_; }
  std::string read(ProcessOutput) override { return ""; }
  IoResult<> write(std::string_view) override { return {}; }
  void close_input() override {}

  IoResult<std::optional<ExitCode>> wait(std::optional<Duration> limit) override {
    if (code_ && clock_.now() < ends_at_ && limit && clock_.now() + *limit >= ends_at_)
      clock_.block_for(ends_at_ - clock_.now());
    if (code_ && clock_.now() >= ends_at_) return code_;
    if (limit) clock_.block_for(*limit);
    return std::nullopt;
  }

  IoResult<> kill() override {
    ++kills_;
    if (!killable) return fail(IoError{io_kind::permission_denied, 5});
    code_ = signal_exit_base + 9;
    ends_at_ = clock_.now();
    return {};
  }

  bool killable = true;

 private:
  int& kills_;
  FakeEventLoop& clock_;
  ProcessId id_;
  std::optional<ExitCode> code_;
  Instant ends_at_;
};

class FakeRunnerWorld final : public RunnerWorld {
 public:
  explicit FakeRunnerWorld(FakeEventLoop& clock) : clock_(clock) {}

  bool wait_for_application(ProcessId, Duration limit) override {
    clock_.block_for(application_exits ? 2s : limit);
    return application_exits;
  }

  Result<std::unique_ptr<Process>> start_installer(const Path& installer, const Path&) override {
    started_installers.push_back(installer);
    if (!installer_starts) return fail("os2");
    auto process = std::make_unique<FakeProcess>(clock_, 700, installer_code, installer_runs, installer_kills);
    process->killable = installer_killable;
    return process;
  }

  Result<std::unique_ptr<Process>> open_window(const Path&, const Path&) override {
    if (!window_opens) return fail("os5");
    auto process =
        std::make_unique<FakeProcess>(clock_, 600, window_closed_after ? std::optional<ExitCode>(0) : std::nullopt,
                                      window_closed_after.value_or(0s), window_kills);
    return process;
  }

  Result<std::unique_ptr<Process>> relaunch(const Path&) override {
    ++relaunches;
    if (relaunches <= relaunch_failures) return fail("os13");
    return std::make_unique<FakeProcess>(clock_, 800, std::nullopt, 0s, relaunch_kills);
  }

  ProcessId own_id() const override { return 500; }

  bool application_exits = true;
  bool installer_starts = true;
  std::optional<ExitCode> installer_code = 0;
  Duration installer_runs = 20s;
  bool installer_killable = true;
  bool window_opens = true;
  std::optional<Duration> window_closed_after;
  int relaunch_failures = 0;
  int relaunches = 0;
  std::vector<Path> started_installers;
  int installer_kills = 0;
  int window_kills = 0;
  int relaunch_kills = 0;

 private:
  FakeEventLoop& clock_;
};

class RunnerTest : public ReportFixture {
 protected:
  RunnerTest() { files.put(installer, "installer"); }

  int run() { return run_update({"/opt/q/quorvane", data_dir, installer, 321}, state, world); }
  Json stage() { return Json::parse(*files.content(updates / "apply-stage.json")); }
  std::vector<std::string> runner_lines() {
    std::vector<std::string> lines;
    for (const std::string& event : log_events()) {
      if (event.starts_with("update_runner ")) lines.push_back(event.substr(14));
    }
    return lines;
  }

  const Path updates = "/lad/Quorvane/Desktop/updates";
  const Path installer = updates / "Quorvane-Windows-0.21.0-https-setup.exe";
  FakeRunnerWorld world{clock};
};

TEST_F(RunnerTest, InstallsRecordsAndRelaunches) {
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(world.started_installers, std::vector{installer});
  EXPECT_EQ(stage(), Json({{"appExited", true},
                           {"appWaitMs", 2000},
                           {"end", "0"},
                           {"installMs", 20000},
                           {"installerPid", 700},
                           {"phase", "done"},
                           {"runner", "keeper"},
                           {"runnerPid", 500},
                           {"window", "shown"},
                           {"windowClosed", false}}));
  EXPECT_EQ(files.content(updates / "apply-result.txt"), "0");
  EXPECT_EQ(runner_lines(),
            (std::vector<std::string>{
                "result=started appPid=321 to=0.21.0 staged=true", "result=app_exited waitMs=2000",
                "result=installed exitCode=0 installMs=20000 windowClosed=false", "result=relaunched appPid=800"}));
  EXPECT_TRUE(files.content(updates / "update-window.cmd")->starts_with("@echo off\r\n"));
  EXPECT_FALSE(files.content(updates / "update-window.done")) << "removed when the run ends";
  EXPECT_EQ(world.window_kills, 1) << "a window still waiting at the end is closed";
}

TEST_F(RunnerTest, AFailingInstallerStillEndsInARelaunch) {
  world.installer_code = 1603;
  world.application_exits = false;
  world.window_closed_after = 5s;
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(files.content(updates / "apply-result.txt"), "1603");
  EXPECT_EQ(stage()["appExited"], false);
  EXPECT_EQ(stage()["windowClosed"], true);
  EXPECT_EQ(
      runner_lines(),
      (std::vector<std::string>{
          "result=started appPid=321 to=0.21.0 staged=true", "result=app_still_running waitMs=30000",
          "result=install_failed exitCode=1603 installMs=20000 windowClosed=true", "result=relaunched appPid=800"}));
}

TEST_F(RunnerTest, GoesOnToTheRelaunchWhenTheInstallerCannotBeKilled) {
  world.installer_code.reset();
  world.installer_killable = false;
  const Instant start = clock.now();
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(stage()["end"], "timeout");
  EXPECT_EQ(stage()["why"], "kill_failed");
  EXPECT_EQ(world.installer_kills, 1);
  EXPECT_LT(clock.since(start), 700s);
  EXPECT_EQ(runner_lines().back(), "result=relaunched appPid=800");
}

TEST_F(RunnerTest, KillsAnInstallerThatRunsTooLong) {
  world.installer_runs = 3600s;
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(stage()["end"], "timeout");
  EXPECT_FALSE(stage().contains("why"));
  EXPECT_EQ(stage()["installMs"], 600'000);
}

TEST_F(RunnerTest, RecordsWhatCouldNotBeStarted) {
  world.window_opens = false;
  world.installer_starts = false;
  world.relaunch_failures = 3;
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(stage()["window"], "failed");
  EXPECT_EQ(stage()["end"], "spawn_failed");
  EXPECT_EQ(stage()["why"], "os2");
  EXPECT_EQ(world.relaunches, 3);
  EXPECT_EQ(runner_lines(), (std::vector<std::string>{
                                "result=started appPid=321 to=0.21.0 staged=true", "result=window_failed why=os5",
                                "result=app_exited waitMs=2000",
                                "result=install_failed exitCode=spawn_failed installMs=0 windowClosed=false why=os2",
                                "result=relaunch_failed why=os13"}));
  std::vector<std::string> kinds;
  for (const Json& report : queued()) kinds.push_back(report["appErrorKind"].get<std::string>());
  EXPECT_EQ(kinds, (std::vector<std::string>{"host_failure", "update_failed"}));
  EXPECT_EQ(queued()[1]["message"], "업데이트 뒤 앱을 다시 켜지 못함 · os13");
  EXPECT_FALSE(files.content(updates / "update-window.done.part")) << "no window, no marker";
}

TEST_F(RunnerTest, LeavesTheWindowItsMarker) {
  std::optional<std::string> marker;
  files.failure = [&](std::string_view operation, const Path& path) -> std::optional<IoError> {
    if (operation == "rename" && path.filename() == "update-window.done.part") marker = files.content(path);
    return std::nullopt;
  };
  world.installer_code = 2;
  run();
  EXPECT_EQ(marker, "fail");
}

}  // namespace
}  // namespace quorvane
