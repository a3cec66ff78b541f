/*
 * Tests the Windows platform code against real processes, with this same executable as the child.
 * A test starts it again with an environment variable that names a part; a static initialiser sees
 * the variable, plays the part and exits before the test runner begins. Parent and child then meet
 * through pipes, exit codes, process ids and, for an abort, an exit note.
 */
#include <windows.h>

#include <gtest/gtest.h>
#include <io.h>

#include <cstdio>
#include <iostream>

#include "base/text.h"
#include "platform/activation.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "platform/exit_note.h"
#include "platform/piped_process.h"
#include "platform/priority.h"
#include "platform/process_watch.h"
#include "platform/termination.h"
#include "platform/testing/pipe_echo.h"
#include "platform/testing/temporary_folder.h"
#include "platform/wide_text_win32.h"

namespace quorvane {
namespace {

// The test program plays the child itself when QUORVANE_TEST_CHILD names a part, before the tests start.
constexpr const char* child_variable = "QUORVANE_TEST_CHILD";

// Goes straight to the handle, so nothing sits in a stream buffer when the child leaves through
// ExitProcess.
void write_handle(HANDLE handle, std::string_view bytes) {
  DWORD written = 0;
  ::WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// Descriptors 3 and 4 of the C runtime, as a browser takes its debugging pipe.
[[noreturn]] void copy_pipe() {
  const auto reading = reinterpret_cast<HANDLE>(::_get_osfhandle(3));
  const auto writing = reinterpret_cast<HANDLE>(::_get_osfhandle(4));
  std::string buffer(65536, '\0');
  DWORD count = 0;
  // ReadFile fails once the pipe is empty and its writing end is closed, which ends the echo.
  while (::ReadFile(reading, buffer.data(), static_cast<DWORD>(buffer.size()), &count, nullptr) && count > 0) {
    write_handle(writing, std::string_view(buffer.data(), count));
  }
  ::ExitProcess(static_cast<UINT>(std::stoul(environment_variable("CODE").value_or("0"))));
}

[[noreturn]] void start_grandchild(ProcessLifetime lifetime) {
  auto grandchild = Process::start(
      {.program = current_executable().value(), .environment = {{child_variable, "sleep"}}, .lifetime = lifetime});
  // The parent test learns the id from this line; 0 tells it that the start failed.
  write_handle(::GetStdHandle(STD_OUTPUT_HANDLE), std::to_string(grandchild ? (*grandchild)->id() : 0) + "\n");
  // The tied part leaves at once, so that its end alone must take the grandchild along. The other
  // part stays, so that the test has a living tree to kill.
  if (lifetime == ProcessLifetime::ends_with_parent) ::ExitProcess(0);
  ::Sleep(60'000);
  ::ExitProcess(0);
}

// Ends with 42 once the system asks it to.
[[noreturn]] void await_termination() {
  const auto loop = SystemEventLoop::create();
  watch_termination(*loop, [&loop] { loop->stop(); });
  // Written only after the watch is set up, so the test cannot ask too early.
  write_handle(::GetStdHandle(STD_OUTPUT_HANDLE), "ready\n");
  loop->run();
  ::ExitProcess(42);
}

// Runs during static initialisation, before any test. With the variable set it never returns: a
// part that comes back, such as "sleep" after its minute, or a name not listed here, such as
// "crash", ends with 0xC0000005, the code of an access violation.
const bool child_ran = [] {
  const std::optional<std::string> part = environment_variable(child_variable);
  if (!part) return false;
  if (*part == "echo") {
    std::string text;
    // The brackets make an empty argument and the borders between arguments visible.
    for (const std::string& argument : program_arguments(0, nullptr)) text += "[" + argument + "]";
    write_handle(::GetStdHandle(STD_OUTPUT_HANDLE), text + environment_variable("WORD").value_or("-"));
    ::ExitProcess(0);
  }
  if (*part == "pipe") copy_pipe();
  if (*part == "tree") start_grandchild(ProcessLifetime::detached);
  if (*part == "tied") start_grandchild(ProcessLifetime::ends_with_parent);
  if (*part == "sleep") ::Sleep(60'000);
  if (*part == "terminate") await_termination();
  if (*part == "abort") {
    arm_exit_note(Path(environment_variable("DATA").value_or("")));
    std::abort();
  }
  ::ExitProcess(0xC0000005);
}();

ProcessOptions child(std::string part, ProcessPipes pipes = ProcessPipes::standard_streams) {
  return {.program = current_executable().value(), .environment = {{child_variable, std::move(part)}}, .pipes = pipes};
}

// Reads to the end of the stream, which comes when the child has exited and its end of the pipe is
// closed.
std::string all_output(Process& process) {
  std::string text;
  for (std::string bytes; !(bytes = process.read(ProcessOutput::output)).empty();) text += bytes;
  return text;
}

// An id that can no longer be opened counts as ended; a wait that fails or runs past 10 seconds
// does not.
bool ends_soon(ProcessId id) {
  auto watched = WatchedProcess::open(id);
  return !watched || (*watched)->wait(10s).value_or(false);
}

TEST(Process, ReportsAProgramThatCannotBeRun) {
  EXPECT_EQ(Process::start({.program = "C:\\no\\such\\program.exe"}).error().kind, io_kind::not_found);
}

TEST(Process, HandsOnArgumentsAndEnvironmentAsTheyAre) {
  ProcessOptions options = child("echo");
  // Covers a space, an empty argument, a quote, a trailing backslash and backslashes before a
  // quote. Two backslashes and a quote, for example, travel as five backslashes and a quote, which
  // the child reads back as the original three characters.
  options.arguments = {"a b", "", "quote\"d", "back\\slash\\", "\\\\\"", "업데이트 100% & co"};
  options.environment.emplace_back("WORD", "한글 %PATH%");
  const auto process = Process::start(options).value();
  EXPECT_EQ(all_output(*process), "[a b][][quote\"d][back\\slash\\][\\\\\"][업데이트 100% & co]한글 %PATH%");
  EXPECT_EQ(process->wait(10s).value(), 0U);
}

TEST(Process, IsKilledWithWhatItStarted) {
  // The child starts its grandchild as detached, but the child's job does not allow a breakaway.
  // The start falls back to a plain one, so the grandchild lies in the same job and the kill
  // reaches it.
  const auto process = Process::start(child("tree")).value();
  const auto grandchild = parse_integer<ProcessId>(trim(process->read(ProcessOutput::output)));
  ASSERT_TRUE(grandchild && *grandchild != 0);
  // No code within 10 ms shows that the child still runs, so the kill below has something to end.
  EXPECT_EQ(process->wait(10ms).value(), std::nullopt);
  ASSERT_TRUE(process->kill());
  EXPECT_EQ(process->wait(10s).value(), 1U);
  EXPECT_TRUE(ends_soon(*grandchild));
  EXPECT_TRUE(process->kill()) << "harmless after the end";
}

TEST(Process, TiesAChildToTheLifeOfItsParent) {
  const auto process = Process::start(child("tied")).value();
  const auto grandchild = parse_integer<ProcessId>(trim(process->read(ProcessOutput::output)));
  ASSERT_TRUE(grandchild && *grandchild != 0);
  EXPECT_EQ(process->wait(10s).value(), 0U);
  EXPECT_TRUE(ends_soon(*grandchild)) << "the job ends with the last handle of the process that made it";
}

TEST(Process, LeavesAChildTiedToThisProcessRunningWhenItsObjectGoes) {
  ProcessOptions options = child("sleep", ProcessPipes::none);
  options.lifetime = ProcessLifetime::ends_with_parent;
  // The process object goes at the end of this statement; only the id is left.
  const ProcessId id = Process::start(options).value()->id();
  auto watched = WatchedProcess::open(id).value();
  EXPECT_FALSE(watched->wait(500ms).value()) << "ended with its object";
  // The watching handle may only wait and query, so ending the child takes a handle of its own.
  const Handle process(::OpenProcess(PROCESS_TERMINATE, FALSE, id));
  ASSERT_TRUE(process && ::TerminateProcess(process.get(), 1));
  EXPECT_TRUE(watched->wait(10s).value());
}

TEST(ProcessPriority, LeavesAProgramThatIsNotTheBrowserAlone) {
  const auto process = Process::start(child("sleep", ProcessPipes::none)).value();
  const ProcessPriority outcome = raise_process_priority(process->id());
  EXPECT_FALSE(outcome.applied);
  EXPECT_FALSE(outcome.throttling_off);
  const Handle opened(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process->id()));
  EXPECT_NE(::GetPriorityClass(opened.get()), static_cast<DWORD>(HIGH_PRIORITY_CLASS));
  EXPECT_FALSE(raise_process_priority(0).applied);
  (void)process->kill();
}

TEST(PipedProcess, CarriesMoreThanAPipeHoldsOnTheBrowserDescriptors) {
  ProcessOptions options = child("pipe", ProcessPipes::browser_pipe);
  options.environment.emplace_back("CODE", "7");
  // The child copies at most 65,536 bytes a turn, so 3,000,000 bytes take at least 46 turns.
  expect_echoed_on_browser_pipe(options, 3'000'000);
}

TEST(WatchedProcess, TellsTheKeeperHowTheApplicationEnded) {
  TemporaryFolder folder;
  const auto process = Process::start(child("crash", ProcessPipes::none)).value();
  auto watched = WatchedProcess::open(process->id()).value();
  EXPECT_TRUE(watched->wait(10s).value());
  // No code is passed in, so the answer comes from the map that the wait above filled; without
  // that wait there would be none to find.
  EXPECT_EQ(application_exit_code(system_files(), folder.path, process->id(), std::nullopt), 0xC0000005U);
  EXPECT_FALSE(WatchedProcess::open(0));

  // An abort, as an uncaught exception ends the program, must read as a crash, and leaves its note.
  ProcessOptions aborting = child("abort", ProcessPipes::none);
  aborting.environment.emplace_back("DATA", folder.path.string());
  const auto aborted = Process::start(aborting).value();
  // This wait belongs to the started process and stores nothing in the map, so the next check
  // reads the note itself.
  EXPECT_EQ(aborted->wait(10s).value(), 0xC0000409U);
  EXPECT_EQ(take_exit_note(system_files(), folder.path, aborted->id()), 0xC0000409U);
}

TEST(SingleInstance, HoldsTheNamedMutexAndHearsTheEvent) {
  // The process id keeps test runs at the same time from taking each other's names.
  const std::string name = "Quorvane.Test." + std::to_string(current_process_id());
  auto held = take_instance_lock(system_files(), instance_names_folder(), name + ".Lock");
  ASSERT_TRUE(held);
  EXPECT_EQ(take_instance_lock(system_files(), instance_names_folder(), name + ".Lock").error().kind,
            io_kind::would_block);
  // Letting go of the first lock is what makes the next attempt succeed.
  held->reset();
  EXPECT_TRUE(take_instance_lock(system_files(), instance_names_folder(), name + ".Lock"));

  const Path event = instance_names_folder() / (name + ".Activate");
  EXPECT_FALSE(signal_activation(event)) << "nobody listens yet";
  auto listener = ActivationListener::create(event).value();
  // Signalled before anyone waits: on this single thread, the wait below returns only if the event
  // remembers the signal.
  ASSERT_TRUE(signal_activation(event));
  EXPECT_TRUE(listener->wait());
}

TEST(Termination, HearsAPoliteRequestToClose) {
  const auto process = Process::start(child("terminate")).value();
  ASSERT_EQ(process->read(ProcessOutput::output), "ready\n");
  // The window that hears the request may come a moment after the loop.
  std::optional<ExitCode> ended;
  // Each round asks again and gives the child half a second, so a request that came too early is
  // repeated. The 42 proves that the loop was stopped; a forced end would give another code.
  for (int attempt = 0; attempt < 20 && !ended; ++attempt) {
    wchar_t folder[MAX_PATH];
    ::GetSystemDirectoryW(folder, MAX_PATH);
    auto asked = Process::start(
        {.program = Path(folder) / L"taskkill.exe", .arguments = {"/PID", std::to_string(process->id())}});
    ASSERT_TRUE(asked);
    (void)(*asked)->wait(10s);
    ended = process->wait(500ms).value();
  }
  EXPECT_EQ(ended, std::optional<ExitCode>(42));
  (void)process->kill();
}

TEST(Console, RunsAScriptInAFolderWhoseNameTheInterpreterWouldParse) {
  TemporaryFolder temporary;
  // The space, the percent sign and the ampersand all mean something to cmd, and the Korean
  // letters test the wide path.
  const Path folder = temporary.path / "업데이트 100% & co";
  ASSERT_TRUE(system_files().create_directories(folder));
  // The script names done.txt without a folder, so the file is found below only if the script ran
  // in its own folder.
  ASSERT_TRUE(system_files().write(folder / "step.cmd", "@echo off\r\n>done.txt echo ok\r\n"));
  auto console = run_cmd_script(folder / "step.cmd", ConsoleScript::update_window, {folder / "done.txt"});
  ASSERT_TRUE(console) << console.error();
  EXPECT_EQ((*console)->wait(20s).value(), 0U);
  EXPECT_EQ(trim(system_files().read(folder / "done.txt", 100).value_or("")), "ok");
  EXPECT_FALSE(run_cmd_script(folder / "a&b.cmd", ConsoleScript::update_window, {}));
}

}  // namespace
}  // namespace quorvane
