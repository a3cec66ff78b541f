#include <gtest/gtest.h>

#include <csignal>

#include "platform/piped_process.h"
#include "platform/priority.h"
#include "platform/testing/pipe_echo.h"

namespace quorvane {
namespace {

ProcessOptions shell(std::string script, ProcessPipes pipes) {
  return {.program = "/bin/sh", .arguments = {"-c", std::move(script)}, .pipes = pipes};
}

TEST(Process, ReportsAProgramThatCannotBeRun) {
  EXPECT_EQ(Process::start({.program = "/no/such/program"}).error().kind, io_kind::not_found);
}

TEST(Process, IsKilledWithWhatItStarted) {
  const auto process = Process::start(shell("sleep 600 & echo up; wait", ProcessPipes::standard_streams)).value();
  ASSERT_EQ(process->read(ProcessOutput::output), "up\n");
  EXPECT_EQ(process->wait(10ms).value(), std::nullopt);
  ASSERT_TRUE(process->kill());
  EXPECT_EQ(process->wait(10s).value(), signal_exit_base + SIGKILL);
  // The stream ends only when the grandchild has gone too.
  EXPECT_EQ(process->read(ProcessOutput::output), "");
}

TEST(ProcessPriority, TouchesNoProcessForAnIdOfNone) {
  // Id 0 would name this process itself to the system's priority calls.
  const ProcessPriority none = raise_process_priority(0);
  EXPECT_FALSE(none.applied);
  EXPECT_FALSE(none.throttling_off) << "Linux has no such throttling";
}

TEST(PipedProcess, CarriesMoreThanAPipeHoldsInBothDirections) {
  ProcessOptions options = shell("cat <&3 >&4; exit $CODE", ProcessPipes::browser_pipe);
  options.environment = {{"CODE", "7"}};
  expect_echoed_on_browser_pipe(options, 5'000'000);
}

}  // namespace
}  // namespace quorvane
