#include <gtest/gtest.h>

#include "base/text.h"
#include "platform/testing/temporary_folder.h"
#include "update/keeper.h"
#include "update/keeper_copy.h"
#include "update/runner.h"

namespace quorvane {
namespace {

void put_script(const Path& path, std::string_view body) {
  ASSERT_TRUE(system_files().write(path, "#!/bin/sh\n" + std::string(body)));
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// Real processes: the installer, the window stand-in and the relaunched program.
TEST(UpdateRunnerWithProcesses, InstallsAndRelaunches) {
  TemporaryFolder folder;
  const Path updates = folder.path / "Quorvane" / "Desktop" / "updates";
  std::filesystem::create_directories(updates);
  const Path installer = updates / "Quorvane-Windows-0.21.0-https-setup.exe";
  const Path program = folder.path / "program 100%";
  put_script(installer, "echo \"$@\" > \"$(dirname \"$0\")/installer-args\"\nexit 3\n");
  put_script(program, "touch \"$(dirname \"$0\")/relaunched\"\n");

  EXPECT_EQ(run_update({program, folder.path, installer, 999'999'999}), 0);
  EXPECT_EQ(system_files().read(updates / "installer-args", 100), "/S\n");
  EXPECT_EQ(system_files().read(updates / "apply-result.txt", 100), "3");
  const std::string stage = *system_files().read(updates / "apply-stage.json", 1000);
  EXPECT_TRUE(contains(stage, "\"window\":\"shown\"")) << stage;
  EXPECT_TRUE(contains(stage, "\"windowClosed\":false")) << "the window waits for the runner's marker: " << stage;
  EXPECT_FALSE(std::filesystem::exists(updates / "update-window.done"));
  for (int i = 0; i < 50 && !std::filesystem::exists(folder.path / "relaunched"); ++i) system_clock().block_for(100ms);
  EXPECT_TRUE(std::filesystem::exists(folder.path / "relaunched"));
  const std::string log = *system_files().read(folder.path / "logs" / "host.log", 1 << 16);
  EXPECT_TRUE(contains(log, "result=install_failed exitCode=3")) << log;
}

TEST(KeeperMode, LetsAnOrdinaryCloseGo) {
  TemporaryFolder folder;
  std::filesystem::create_directories(folder.path / "keeper");
  auto application = Process::start({.program = "/bin/sleep", .arguments = {"0.3"}});
  ASSERT_TRUE(application);
  const ProcessId id = (*application)->id();
  EXPECT_EQ(run_keeper(id, "/bin/sleep", folder.path), 0);
  EXPECT_FALSE(std::filesystem::exists(folder.path / "keeper" / ("watching-" + std::to_string(id))));
  const std::string log = *system_files().read(folder.path / "logs" / "host.log", 1 << 16);
  EXPECT_TRUE(contains(log, "event=keeper result=app_closed appPid=" + std::to_string(id) + " exitCode=0x00000000"))
      << log;
  EXPECT_EQ(run_keeper(999'999'999, "/bin/sleep", folder.path), 0);
  EXPECT_TRUE(contains(*system_files().read(folder.path / "logs" / "host.log", 1 << 16), "result=no_app"));
}

TEST(KeeperCopy, CopiesTheRunningProgramOnce) {
  TemporaryFolder folder;
  const auto first = prepare_keeper_copy(folder.path);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(std::filesystem::file_size(first->copy), std::filesystem::file_size(first->executable));
  EXPECT_TRUE(first->copy.filename().string().starts_with("quorvane-keeper-"));
  const auto modified = std::filesystem::last_write_time(first->copy);
  EXPECT_EQ(prepare_keeper_copy(folder.path)->copy, first->copy);
  EXPECT_EQ(std::filesystem::last_write_time(first->copy), modified) << "a copy of the right size is kept";

  std::filesystem::resize_file(first->copy, 10);
  ASSERT_TRUE(prepare_keeper_copy(folder.path));
  EXPECT_EQ(std::filesystem::file_size(first->copy), std::filesystem::file_size(first->executable));
}

}  // namespace
}  // namespace quorvane
