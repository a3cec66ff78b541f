#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "platform/exit_note.h"
#include "platform/process_watch.h"
#include "platform/testing/temporary_folder.h"

namespace quorvane {
namespace {

// Runs `body` in a child process and gives its pid once it has ended.
template <typename Body>
pid_t run_child(Body body) {
  const pid_t child = ::fork();
  if (child == 0) {
    body();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

TEST(ExitNote, TellsTheKeeperHowTheApplicationEnded) {
  TemporaryFolder folder;
  const pid_t crashed = run_child([&] {
    arm_exit_note(folder.path);
    std::abort();
  });
  EXPECT_EQ(application_exit_code(system_files(), folder.path, static_cast<ProcessId>(crashed), std::nullopt),
            signal_exit_base + SIGABRT);
  EXPECT_FALSE(std::filesystem::exists(exit_note_path(folder.path, static_cast<ProcessId>(crashed))));

  const pid_t failed = run_child([&] {
    arm_exit_note(folder.path);
    write_exit_note(70);
  });
  EXPECT_EQ(application_exit_code(system_files(), folder.path, static_cast<ProcessId>(failed), std::nullopt), 70u);

  const pid_t stopped = run_child([&] {
    arm_exit_note(folder.path);
    ::raise(SIGTERM);
  });
  EXPECT_EQ(application_exit_code(system_files(), folder.path, static_cast<ProcessId>(stopped), signal_exit_base + 15),
            0u)
      << "an end by SIGTERM is an ordinary close";
}

TEST(ExitNote, RemovesTheNotesThatNoKeeperTook) {
  TemporaryFolder folder;
  const pid_t ended = run_child([] {});
  auto running = Process::start({.program = "/bin/sleep", .arguments = {"5"}});
  ASSERT_TRUE(running);
  const auto running_id = static_cast<pid_t>((*running)->id());
  std::filesystem::create_directories(folder.path / "keeper");
  for (const pid_t process : {ended, running_id}) {
    ASSERT_TRUE(system_files().write(exit_note_path(folder.path, static_cast<ProcessId>(process)), "0"));
  }
  ASSERT_TRUE(system_files().write(folder.path / "keeper" / "watching-1", ""));

  run_child([&] { arm_exit_note(folder.path); });
  EXPECT_FALSE(std::filesystem::exists(exit_note_path(folder.path, static_cast<ProcessId>(ended))));
  EXPECT_TRUE(std::filesystem::exists(exit_note_path(folder.path, static_cast<ProcessId>(running_id))))
      << "a process that still runs may still leave its code for its keeper";
  EXPECT_TRUE(std::filesystem::exists(folder.path / "keeper" / "watching-1"));
  (void)(*running)->kill();
}

TEST(WatchedProcess, SeesAProcessItDidNotStartEnd) {
  auto child = Process::start({.program = "/bin/sleep", .arguments = {"0.3"}});
  ASSERT_TRUE(child);
  auto watched = WatchedProcess::open((*child)->id());
  ASSERT_TRUE(watched);
  EXPECT_EQ((*watched)->wait(0ms), false);
  EXPECT_EQ((*watched)->wait(5s), true);
  EXPECT_FALSE(WatchedProcess::open(0));
}

}  // namespace
}  // namespace quorvane
