/*
 * Runs the settling and the installer clean-up against the fixture's files and checks the files
 * left over, the log lines and the queued reports. Each test writes marker files or installers
 * with put, triggers the work, and then compares whole log lines, so the order of the fields
 * matters as well. The background work runs inline here, which lets a test read the queue as soon
 * as settle returns.
 */
#include "update/settle.h"

#include <gtest/gtest.h>

#include "base/version.h"
#include "reports/testing/report_fixture.h"

namespace quorvane {
namespace {

class SettleTest : public ReportFixture {
 protected:
  void settle() {
    settle_finished_update(local, state, [](std::function<void()> work) { work(); });
  }
  void put(std::string_view name, std::string_view text) { files.put(updates / std::string(name), text); }

  const Path local = "/lad";
  // The folder of the main edition. settle finds files here because the fixture's data folder does
  // not end in Tarnwick/Desktop.
  const Path updates = "/lad/Quorvane/Desktop/updates";
  const std::string running{app_version()};
};

TEST_F(SettleTest, ReportsAnUpdateThatLeftTheVersionAsItWas) {
  // "from" equals the running version, which makes this a failed update. The reason "os:5!" should
  // reach the report as "os5" but is not among the logged fields.
  put("applied.json", R"({"from":")" + running + R"(","to":"0.21.0","via":"auto","runner":"cmd","why":"os:5!"})");
  put("apply-result.txt", " 1603 \r\n");
  // The space and "!" are filtered out of "phase", the negative "appWaitMs" is dropped, and "end"
  // is ignored because the result file holds a code.
  put("apply-stage.json", R"({"phase":"install ing!","windowClosed":true,"installMs":1200,"appWaitMs":-4,"end":"x"})");
  // Not one of the three files that settling deletes, so it has to survive.
  put("update-window.done", "fail");
  settle();
  EXPECT_EQ(files.file_names(updates), std::vector<std::string>{"update-window.done"});
  EXPECT_EQ(log_events().at(0), "update_outcome installed=false from=" + running +
                                    " to=0.21.0 exitCode=1603 via=auto runner=cmd phase=installing windowClosed=true "
                                    "installMs=1200");
  const Json report = queued().at(0);
  EXPECT_EQ(report["appErrorKind"], "update_failed");
  EXPECT_EQ(report["message"], "새 판 설치가 안 됨 · 창 닫힘 · 자동 다시 설치");
  EXPECT_EQ(report["context"], Json({{"exitCode", "1603"},
                                     {"from", running},
                                     {"installMs", 1200},
                                     {"now", running},
                                     {"phase", "installing"},
                                     {"runner", "cmd"},
                                     {"stage", "installer"},
                                     {"to", "0.21.0"},
                                     {"via", "auto"},
                                     {"why", "os5"},
                                     {"windowClosed", true}}));
}

TEST_F(SettleTest, TakesTheExitFromTheStageWhenNoResultWasWritten) {
  put("applied.json", R"({"from":"0.1.0","to":"0.2.0"})");
  // Nothing is left after trimming, so the exit code comes from the stage's "end".
  put("apply-result.txt", "  ");
  put("apply-stage.json", R"({"end":"timeout","phase":"!!!"})");
  settle();
  EXPECT_EQ(log_events().at(0),
            "update_outcome installed=true from=0.1.0 to=0.2.0 exitCode=timeout via=- runner=- phase=- windowClosed=- "
            "installMs=-");
  EXPECT_TRUE(queued().empty());

  // Valid JSON but not an object, so the update is still logged, with "-" for the missing values.
  // The first settle deleted the stage file, hence exitCode=none.
  put("applied.json", "[]");
  settle();
  EXPECT_EQ(
      log_events().at(1),
      "update_outcome installed=true from=- to=- exitCode=none via=- runner=- phase=- windowClosed=- installMs=-");
}

TEST_F(SettleTest, DoesNothingWithoutAHandOver) {
  put("apply-result.txt", "0");
  settle();
  EXPECT_TRUE(log_lines().empty());
  EXPECT_EQ(files.file_names(updates), std::vector<std::string>{"apply-result.txt"});
  // The apply-result.txt left from the first half goes as well, since deletion comes before
  // parsing, and the parse failure then ends the work without a log line.
  put("applied.json", "not json");
  settle();
  EXPECT_TRUE(log_lines().empty());
  EXPECT_TRUE(files.file_names(updates).empty());
}

TEST_F(SettleTest, RemovesOnlyOlderInstallersOfTheEdition) {
  const auto [major, minor, patch] = *parse_release_version(running);
  const auto named = [](std::string version) { return "Quorvane-Windows-" + version + "-https-setup.exe"; };
  const std::string older =
      named(std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch - 1));
  // Compared as text this would sort after a version starting with "0.20"; compared as numbers it
  // is older, since 9 is below 20.
  const std::string much_older = named("0.9.300");
  // Each name fails a different condition: the same version, a newer one, two numbers instead of
  // three, a lower-case prefix, the other edition, and an upper-case extension.
  const std::vector<std::string> kept = {named(running),
                                         named(std::to_string(major + 1) + ".0.0"),
                                         named("0.20"),
                                         "quorvane-windows-0.1.0-https-setup.exe",
                                         "Tarnwick-Windows-0.1.0-https-setup.exe",
                                         "Quorvane-Windows-0.1.0-https-setup.EXE"};
  for (const std::string& name : kept) put(name, "");
  put(older, "");
  put(much_older, "");
  clean_old_installers(local, state, Edition::main);
  // Both lists are sorted so that the check does not depend on the order in which the folder is
  // listed.
  std::vector<std::string> sorted_kept = kept;
  std::ranges::sort(sorted_kept);
  auto remaining = files.file_names(updates);
  std::ranges::sort(remaining);
  EXPECT_EQ(remaining, sorted_kept);
  EXPECT_EQ(log_events(), std::vector<std::string>{"update_cleanup removed=2"});
}

}  // namespace
}  // namespace quorvane
