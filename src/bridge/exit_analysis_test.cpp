/*
 * Checks the classification of host exits, the spelling of exit codes, the start errors worth
 * another try, and the bounds of `ErrorOutput`. The classification runs from a table whose rows
 * often carry two pieces of evidence, which fixes their order of precedence as well as the single
 * rules.
 */
#include "bridge/exit_analysis.h"

#include <gtest/gtest.h>

#include <csignal>

namespace quorvane {
namespace {

// Fields of `evidence` that a row leaves out keep their defaults: no answer given, and the
// single-instance lock held by this process.
struct Case {
  const char* name;
  ExitEvidence evidence;
  HostExitKind kind;
};

TEST(ExitAnalysis, TellsTheKindsApart) {
  const IoError not_found{io_kind::not_found, 2};
  // Some rows differ in one field only. Code 0xC0000135 alone means a broken runtime, but with the
  // library's name in the output it means a Windows update. Exit code 1 without the lock counts as
  // already running, until `answered` is true. A crash code outranks the missing lock.
  const std::vector<Case> cases = {
      {"audit found the program missing",
       {.exit_code = 0, .missing_file = "C:\\a\\client\\x.exe"},
       HostExitKind::files_missing},
      {"the program vanished before its start", {.start_error = not_found}, HostExitKind::files_missing},
      {"start refused by policy", {.start_error = IoError{io_kind::uncategorized, 1260}}, HostExitKind::app_control},
      {"start refused by the scanner",
       {.start_error = IoError{io_kind::uncategorized, 225}},
       HostExitKind::app_control},
      {"start refused access", {.start_error = IoError{io_kind::permission_denied, 5}}, HostExitKind::blocked},
      {"start failed otherwise", {.start_error = IoError{io_kind::other, 8}}, HostExitKind::unknown},
      {"controlled folder",
       {.exit_code = 0xE043'4352, .error_output = "Unhandled: UnauthorizedAccessException"},
       HostExitKind::blocked},
      {"system runtime piece",
       {.exit_code = 0xC000'0135, .error_output = "api-ms-win-crt-runtime-l1-1-0.dll"},
       HostExitKind::windows_update},
      {"own library missing", {.exit_code = 0xC000'0135}, HostExitKind::runtime_broken},
      {"runtime launcher", {.exit_code = 0x8000'8096}, HostExitKind::runtime_broken},
      {"access violation", {.exit_code = 0xC000'0005}, HostExitKind::crashed},
      {"killed by a signal", {.exit_code = signal_exit_base + SIGSEGV}, HostExitKind::crashed},
      {"says another holds the lock",
       {.exit_code = 1, .error_output = "Another client is Already Running."},
       HostExitKind::already_running},
      {"another copy may hold the lock",
       {.exit_code = 1, .single_instance_held = false},
       HostExitKind::already_running},
      {"another copy, but it had answered",
       {.exit_code = 1, .answered = true, .single_instance_held = false},
       HostExitKind::unknown},
      {"another copy, and a crash", {.exit_code = 0xC000'0005, .single_instance_held = false}, HostExitKind::crashed},
      {"a plain end", {.exit_code = 0, .answered = true}, HostExitKind::unknown},
      {"a plain failure", {.exit_code = 3}, HostExitKind::unknown},
  };
  // The row's name is printed on a mismatch, and the remaining rows still run.
  for (const Case& test : cases) EXPECT_EQ(classify_host_exit(test.evidence), test.kind) << test.name;
}

TEST(ExitAnalysis, WritesTheCodeAsWindowsDoes) {
  EXPECT_EQ(exit_code_hex(0xC000'0005), "0xC0000005");
  EXPECT_EQ(exit_code_hex(3), "0x00000003");
  // The same 32 bits read as signed: 3,221,225,477 - 4,294,967,296 = -1,073,741,819.
  EXPECT_EQ(signed_exit_code(0xC000'0005), -1'073'741'819);
  EXPECT_EQ(signed_exit_code(3), 3);
}

TEST(ExitAnalysis, PassesOnlyFailuresThatGoAway) {
  EXPECT_TRUE(is_passing_start_error({"ExecutableFileBusy", 26}));
  EXPECT_TRUE(is_passing_start_error({io_kind::would_block, 11}));
  EXPECT_FALSE(is_passing_start_error({io_kind::not_found, 2}));
  EXPECT_FALSE(is_passing_start_error({io_kind::permission_denied, 13}));
}

TEST(ErrorOutput, KeepsTheFirstLineAndABoundedTail) {
  ErrorOutput output;
  // Starts with an empty line and has spaces and a carriage return around the text, so both
  // skipping and trimming are needed for the expected first line.
  output.push("\n  first problem  \r\nsecond\n");
  // Far more than the tail can hold, so the early lines survive only in the head.
  for (int line = 0; line < 2'000; ++line) output.push(fmt::format("line {}\n", line));
  // Has no line break, and must still count as the last line.
  output.push("no end");
  EXPECT_EQ(output.first_line(), "first problem");
  const auto last = output.last_lines(3);
  EXPECT_EQ(last, (std::vector<std::string>{"line 1998", "line 1999", "no end"}));
  EXPECT_LE(output.tail().size(), 8'192U);
  // The line that the cut went through is left out.
  EXPECT_TRUE(output.tail().starts_with("line "));
  EXPECT_EQ(output.last_lines(10'000).size(), output.tail().size() / 10 + 1);
}

}  // namespace
}  // namespace quorvane
