#include "update/apply_update.h"

#include <gtest/gtest.h>

#include "base/version.h"
#include "platform/testing/rooted_path.h"
#include "reports/testing/report_fixture.h"
#include "webview/command.h"

namespace quorvane {
namespace {

class ApplyUpdateTest : public ReportFixture {
 protected:
  ApplyUpdateTest() { files.put(updates / "Quorvane-Windows-0.21.0-https-setup.exe", "installer"); }

  // The command's answer: null, or the error text.
  Json apply(const std::string& path, Json via = nullptr) {
    std::optional<Result<Json>> answer;
    CommandCall call(
        "desktop_apply_update", {{"path", path}, {"via", via}}, {"main", std::string(own_origin)}, {},
        [&](Result<Json> outcome) { answer = std::move(outcome); }, nullptr);
    ApplyUpdateHost host{.state = state,
                         .local_app_data = local,
                         .release_single_instance = [&] { released = true; },
                         .exit_application = [&](int code) { exit_code = code; },
                         .start_runner = [&](const Path&, const Path& given) -> Result<RunnerStart> {
                           handed_on.push_back(given);
                           if (runner_failure) return fail(*runner_failure);
                           return RunnerStart{77, true};
                         },
                         .open_console = [&](const Path& script, const std::vector<Path>&) -> Result<> {
                           consoles.push_back(script);
                           return {};
                         }};
    desktop_apply_update(call, clock, host);
    clock.run_until_idle();
    return *answer ? **answer : Json(answer->error());
  }

  std::vector<std::string> apply_lines() {
    std::vector<std::string> lines;
    for (const std::string& event : log_events()) {
      if (event.starts_with("update_apply ")) lines.push_back(event.substr(13));
    }
    return lines;
  }

  const Path local = rooted("/lad");
  const Path updates = rooted("/lad/Quorvane/Desktop/updates");
  const std::string installer =
      rooted("/lad/Quorvane/Desktop/updates/Quorvane-Windows-0.21.0-https-setup.exe").string();
  std::optional<std::string> runner_failure;
  std::vector<Path> handed_on;
  std::vector<Path> consoles;
  bool released = false;
  std::optional<int> exit_code;
};

TEST_F(ApplyUpdateTest, HandsTheCheckedInstallerToTheRunnerAndEnds) {
  files.put(updates / "apply-result.txt", "stale");
  EXPECT_EQ(apply(rooted("/lad/Quorvane/Desktop/./updates/Quorvane-Windows-0.21.0-https-setup.exe").string(), "auto"),
            nullptr);
  EXPECT_EQ(handed_on, std::vector<Path>{installer}) << "the path that was checked is the one handed on";
  EXPECT_TRUE(released);
  EXPECT_EQ(exit_code, 0);
  EXPECT_FALSE(files.content(updates / "apply-result.txt"));
  const Json marker = Json::parse(*files.content(updates / "applied.json"));
  EXPECT_EQ(marker["from"], std::string(app_version()));
  EXPECT_EQ(marker["to"], "0.21.0");
  EXPECT_EQ(marker["via"], "auto");
  EXPECT_EQ(marker["runner"], "keeper");
  EXPECT_EQ(apply_lines(), (std::vector<std::string>{
                               "name=Quorvane-Windows-0.21.0-https-setup.exe result=accepted via=auto",
                               "name=Quorvane-Windows-0.21.0-https-setup.exe result=runner runnerPid=77 marked=true"}));
}

TEST_F(ApplyUpdateTest, RefusesAnInstallerFromAnywhereElse) {
  files.put(rooted("/elsewhere/Quorvane/Desktop/updates/Quorvane-Windows-0.21.0-https-setup.exe"), "x");
  files.put(updates / "inner" / "setup.exe", "x");
  files.put(updates / "Quorvane-Windows-0.21.0-https-setup.EXE", "x");
  files.put(updates / "folder.exe" / ".keep", "");
  EXPECT_EQ(apply(rooted("/elsewhere/Quorvane/Desktop/updates/Quorvane-Windows-0.21.0-https-setup.exe").string()),
            "update_rejected_path");
  EXPECT_EQ(apply(updates.string() + "/inner/setup.exe"), "update_rejected_path");
  EXPECT_EQ(apply(updates.string() + "/Quorvane-Windows-0.21.0-https-setup.EXE"), "update_rejected_type");
  EXPECT_EQ(apply(updates.string() + "/folder.exe"), "update_rejected_type");
  EXPECT_EQ(apply(updates.string() + "/missing.exe"), "update_missing");
  EXPECT_TRUE(handed_on.empty());
  EXPECT_FALSE(exit_code);
  EXPECT_EQ(
      apply_lines()[0],
      native_separators("name=Quorvane-Windows-0.21.0-https-setup.exe result=outside_updates_folder "
                        "resolved=" +
                        rooted("/elsewhere/Quorvane/Desktop/updates/Quorvane-Windows-0.21.0-https-setup.exe").string() +
                        " updates=%LOCALAPPDATA%/Quorvane/Desktop/updates"));
  EXPECT_EQ(apply_lines()[1], native_separators("name=setup.exe result=outside_updates_folder "
                                                "resolved=%LOCALAPPDATA%/Quorvane/Desktop/updates/inner/setup.exe "
                                                "updates=%LOCALAPPDATA%/Quorvane/Desktop/updates"));
  EXPECT_EQ(apply_lines()[2], "name=Quorvane-Windows-0.21.0-https-setup.EXE result=not_an_exe");
  EXPECT_EQ(apply_lines()[3], "name=folder.exe result=not_a_file");
  EXPECT_EQ(apply_lines()[4], "name=missing.exe result=canonicalize_failed");
}

TEST_F(ApplyUpdateTest, FallsBackToTheConsoleScriptWhenTheRunnerFails) {
  runner_failure = "runner_exit_2";
  EXPECT_EQ(apply(installer, "Start"), nullptr);
  EXPECT_EQ(consoles, std::vector<Path>{updates / "apply-update.cmd"});
  EXPECT_TRUE(files.content(updates / "apply-update.cmd")->find("\"" + native_separators(installer) + "\" /S\r\n") !=
              std::string::npos);
  const Json marker = Json::parse(*files.content(updates / "applied.json"));
  EXPECT_EQ(marker["runner"], "cmd");
  EXPECT_EQ(marker["why"], "runner_exit_2");
  EXPECT_EQ(marker["via"], "-");
  EXPECT_EQ(exit_code, 0);
}

TEST_F(ApplyUpdateTest, NeedsTheLocalDataFolder) {
  std::optional<Result<Json>> answer;
  CommandCall call(
      "desktop_apply_update", {{"path", installer}}, {"main", std::string(own_origin)}, {},
      [&](Result<Json> outcome) { answer = std::move(outcome); }, nullptr);
  desktop_apply_update(call, clock, {.state = state});
  EXPECT_EQ(answer->error(), "local data unavailable");
  EXPECT_EQ(log_events().at(0), "host_failure flow=update stage=apply reason=no_localappdata");
}

}  // namespace
}  // namespace quorvane
