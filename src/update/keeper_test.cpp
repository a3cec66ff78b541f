#include "update/keeper.h"

#include <gtest/gtest.h>

#include <deque>

#include "base/text.h"
#include "reports/restart_window.h"
#include "reports/testing/report_fixture.h"

namespace quorvane {
namespace {

// How one restarted application behaves.
struct Plan {
  bool starts = true;
  std::optional<ExitCode> ends_with;
  Duration ends_after{};
  // When its own keeper announces itself.
  std::optional<Duration> marker_after;
};

class FakeKeeperWorld final : public KeeperWorld {
 public:
  FakeKeeperWorld(FakeEventLoop& clock, FakeFiles& files, Path data_dir)
      : clock_(clock), files_(files), data_dir_(std::move(data_dir)) {}

  Result<Started> start_application(const Path&) override {
    starts.push_back(clock_.now());
    current_ = plans.empty() ? Plan{} : plans.front();
    if (!plans.empty()) plans.pop_front();
    if (!current_.starts) return fail("os2");
    started_at_ = clock_.now();
    return Started{++last_id_};
  }

  IoResult<std::optional<ExitCode>> poll_application() override {
    const Duration alive = clock_.since(started_at_);
    if (current_.marker_after && alive >= *current_.marker_after) {
      files_.put(keeper_marker_path(data_dir_, last_id_), "");
    }
    if (current_.ends_with && alive >= current_.ends_after) return current_.ends_with;
    return std::nullopt;
  }

  void release_application() override {}

  std::deque<Plan> plans;
  std::vector<Instant> starts;

 private:
  FakeEventLoop& clock_;
  FakeFiles& files_;
  Path data_dir_;
  Plan current_;
  Instant started_at_{};
  ProcessId last_id_ = 4000;
};

class KeeperTest : public ReportFixture {
 protected:
  KeeperTest() { files.put(executable, "program"); }

  void keep(ExitCode code) { keeper_loop(state, executable, data_dir, code, world); }

  std::vector<std::string> keeper_results() {
    std::vector<std::string> results;
    for (const std::string& event : log_events()) {
      if (event.starts_with("keeper ")) results.push_back(event.substr(7));
    }
    return results;
  }

  const Path executable = "/opt/quorvane/quorvane";
  FakeKeeperWorld world{clock, files, data_dir};
};

TEST(CrashExits, AreTheSystemsErrorStatusesAndTheFailedStarts) {
  for (const ExitCode crash : {70u, 101u, 0xC0000409u, 0xC0000005u, signal_exit_base + 11}) {
    EXPECT_TRUE(is_crash_exit(crash)) << crash;
  }
  for (const ExitCode ordinary : {0u, 1u, 2u, 0xD0000000u, 0xBFFFFFFFu})
    EXPECT_FALSE(is_crash_exit(ordinary)) << ordinary;
  EXPECT_EQ(exit_code_text(70), "0x00000046");
  EXPECT_EQ(exit_code_text(3'221'225'477u), "0xC0000005");
}

TEST_F(KeeperTest, RestartsACrashAndHandsOffToTheNewKeeper) {
  world.plans = {{.marker_after = 3s}};
  const Instant start = clock.now();
  keep(0xC0000005);
  ASSERT_EQ(world.starts.size(), 1u);
  EXPECT_EQ(world.starts[0] - start, 15s);
  EXPECT_EQ(keeper_results(),
            (std::vector<std::string>{"result=restart_wait attempt=1 waitS=15",
                                      "result=restarted attempt=1 appPid=4001 handedOff=true aliveMs=3000"}));
  const Json report = queued().at(0);
  EXPECT_EQ(report["appErrorKind"], "webview_crashed");
  EXPECT_EQ(report["message"], "앱이 비정상 종료(0xC0000005) · 지킴이가 다시 켬");
  EXPECT_EQ(report["context"], Json({{"action", "keeper_restart"}, {"attempts", 1}, {"exitCode", "0xC0000005"}}));
  EXPECT_EQ(read_restart_times(files, data_dir / "keeper-restarts.json").size(), 1u);
}

TEST_F(KeeperTest, HandsOffAfterAMinuteWithoutAMarker) {
  keep(70);
  EXPECT_EQ(keeper_results().back(), "result=restarted attempt=1 appPid=4001 handedOff=false aliveMs=60000");
}

TEST_F(KeeperTest, BacksOffAndThenRestartsOnlyEveryTenMinutes) {
  for (int i = 0; i < 7; ++i) world.plans.push_back({.ends_with = 101});
  world.plans.push_back({.ends_with = 0, .ends_after = 2s});
  keep(70);

  std::vector<std::string> waits;
  for (const std::string& result : keeper_results()) {
    if (result.starts_with("result=restart_wait") || result.starts_with("result=slow_wait")) waits.push_back(result);
  }
  EXPECT_EQ(waits, (std::vector<std::string>{
                       "result=restart_wait attempt=1 waitS=15", "result=restart_wait attempt=2 waitS=30",
                       "result=restart_wait attempt=3 waitS=60", "result=restart_wait attempt=4 waitS=120",
                       "result=restart_wait attempt=5 waitS=300", "result=restart_wait attempt=6 waitS=300",
                       "result=slow_wait attempt=7 recent=6 waitS=300 exitCode=0x00000065",
                       "result=slow_wait attempt=8 recent=7 waitS=600 exitCode=0x00000065"}));
  EXPECT_EQ(keeper_results().back(), "result=restart_exited attempt=8 exitCode=0x00000000");
  std::size_t repeated = 0;
  for (const Json& report : queued()) repeated += report["appErrorKind"] == "repeated_crash";
  EXPECT_EQ(repeated, 1u) << "once an hour";
  EXPECT_EQ(read_restart_times(files, data_dir / "keeper-restarts.json").size(), 8u);
}

TEST_F(KeeperTest, StepsAsideForANewerStart) {
  files.put(data_dir / "app-last-start.txt", std::to_string(clock.unix_ms()));
  world.plans = {{.ends_with = 70}, {.marker_after = 1s}};
  keep(70);
  EXPECT_EQ(world.starts.size(), 2u) << "a start as old as the keeper's own reference does not count";

  files.put(data_dir / "app-last-start.txt", " +" + std::to_string(clock.unix_ms() + 1) + "\n");
  keep(70);
  EXPECT_EQ(world.starts.size(), 2u);
  EXPECT_EQ(keeper_results().back(), "result=superseded attempt=1");
}

TEST_F(KeeperTest, EndsWhenTheProgramIsGoneAndRetriesAFailedStart) {
  world.plans = {{.starts = false}, {.starts = false}};
  files.failure = [&](std::string_view operation, const Path& path) -> std::optional<IoError> {
    if (operation == "status" && path == executable && world.starts.size() >= 2) return IoError{io_kind::not_found, 2};
    return std::nullopt;
  };
  keep(70);
  EXPECT_EQ(keeper_results(), (std::vector<std::string>{
                                  "result=restart_wait attempt=1 waitS=15", "result=restart_failed attempt=1 why=os2",
                                  "result=restart_wait attempt=2 waitS=30", "result=app_missing attempt=2"}));
  std::vector<std::string> failures;
  for (const std::string& event : log_events()) {
    if (event.starts_with("host_failure")) failures.push_back(event);
  }
  EXPECT_EQ(failures,
            (std::vector<std::string>{"host_failure flow=keeper stage=restart reason=spawn_failed attempt=1 os=2",
                                      "host_failure flow=keeper stage=restart reason=app_missing attempt=2"}));
}

}  // namespace
}  // namespace quorvane
