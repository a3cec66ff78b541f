/*
 * Checks the exact text of log lines, then writes through the fixture's fake files and clock to
 * test rotation, loss counting and the shortening of video health lines. Time moves only when a
 * test advances the clock, so the window edges can be hit exactly.
 */
#include "reports/host_log.h"

#include <gtest/gtest.h>

#include "base/text.h"
#include "base/version.h"
#include "reports/testing/report_fixture.h"

namespace quorvane {
namespace {

using HostLogTest = ReportFixture;

// U+0085 is a control character of two bytes in UTF-8 and must become one space, while the Korean
// letters around it stay intact. Spaces and "=" inside a value are kept without quoting.
TEST(HostLogLine, WritesValuesWithOnlyControlCharactersReplaced) {
  const std::string version(app_version());
  EXPECT_EQ(format_log_line(
                "2026-03-01T08:15:02.047Z", 4312, "identity",
                {{"user", "set"}, {"text", "a\nb\tc"}, {"spaced", "x = y"}, {"empty", ""}, {"korean", "설치\u0085끝"}}),
            "2026-03-01T08:15:02.047Z v" + version +
                " pid=4312 event=identity user=set text=a b c spaced=x = y empty= korean=설치 끝");
  EXPECT_EQ(format_log_line("t", 1, "close", {}), "t v" + version + " pid=1 event=close");
}

TEST_F(HostLogTest, StampsLinesInUtcAndCopiesKeyEventsOnly) {
  // These milliseconds since 1970 are 2026-03-01 08:15:02.047 in UTC, the stamp expected below.
  clock.set_unix_ms(1'772'352'902'047);
  write_host_log(*state, "report_sent", {{"status", "200"}});
  write_host_log(*state, "identity", {});
  const auto lines = log_lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with("2026-03-01T08:15:02.047Z v")) << lines[0];
  EXPECT_TRUE(files.content(data_dir / "logs" / "host.log")->ends_with("event=identity\r\n"));
  EXPECT_EQ(log_lines("host-key.log"), std::vector{lines[0]});
}

TEST_F(HostLogTest, RotatesOnceTheFileHasReachedItsLimit) {
  const Path log = data_dir / "logs" / "host.log";
  const Path older = data_dir / "logs" / "host.log.1";
  files.put(older, "very old");
  // One byte below the limit, so the first write still appends here and pushes the file past
  // 262,144 bytes. Only the second write finds the limit reached and rotates.
  files.put(log, std::string(262'143, 'x'));
  write_host_log(*state, "close", {});
  EXPECT_EQ(files.content(older), "very old");
  EXPECT_GT(files.content(log)->size(), 262'144u);

  const std::string grown = *files.content(log);
  write_host_log(*state, "close", {});
  EXPECT_EQ(files.content(older), grown) << "the older generation is replaced";
  EXPECT_EQ(log_lines().size(), 1u);
}

TEST_F(HostLogTest, CountsLostLinesAndReportsThemAfterTheNextWrittenOne) {
  files.failure = [&](std::string_view operation, const Path& path) -> std::optional<IoError> {
    // Both log files need this folder, so the two events are missing from the key log as well,
    // although "spawn" and "close" are key events.
    if (operation == "create_directories" && path == data_dir / "logs") return IoError{"NotADirectory", 20};
    return std::nullopt;
  };
  write_host_log(*state, "spawn", {});
  write_host_log(*state, "close", {});
  EXPECT_EQ(state->dropped_log_lines.load(), 2u);

  files.failure = nullptr;
  write_host_log(*state, "report_sent", {});
  // The notice follows the line whose success triggered it. It is no key event, so the key log
  // holds the "report_sent" line alone.
  EXPECT_EQ(log_events(), (std::vector<std::string>{"report_sent", "log_dropped count=2"}));
  EXPECT_EQ(log_lines("host-key.log").size(), 1u);
  EXPECT_EQ(state->dropped_log_lines.load(), 0u);
}

TEST_F(HostLogTest, ShortensRepeatedVideoHealthWithinFiveMinutes) {
  const LogFields full = {{"scope", "main"}, {"phase", "tick"}, {"result", "ok"}, {"videos", "2"},
                          {"samples", "9"},  {"playing", "2"},  {"frames", "30"}};
  write_host_log(*state, "video_health", full);
  // The second line comes 299 s after the full one and is shortened. One more second makes 300 s
  // since that full line, which shows that the short line did not restart the window.
  clock.advance(299s);
  write_host_log(*state, "video_health", full);
  clock.advance(1s);
  write_host_log(*state, "video_health", full);
  write_host_log(*state, "video_health", {{"scope", "main"}, {"result", "ok"}});

  const auto events = log_events();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[1], "video_health scope=main phase=tick result=ok videos=2 playing=2 frames=30 detail=short");
  EXPECT_EQ(events[2], events[0]) << "300 s after the last full line a full one follows";
  EXPECT_EQ(events[3], "video_health scope=main result=ok") << "without samples the table is not consulted";
}

TEST_F(HostLogTest, ForgetsEveryVideoHealthScopeWhenA65thArrives) {
  // Fills the table to its 64 scopes without clearing it. The next scope empties the table and is
  // then its single entry.
  for (int scope = 0; scope < 64; ++scope) {
    write_host_log(*state, "video_health", {{"scope", std::to_string(scope)}, {"samples", "1"}});
  }
  write_host_log(*state, "video_health", {{"scope", "new"}, {"samples", "1"}});
  EXPECT_EQ(state->video_health_table.size(), 1u);
  // Scope "0" repeats its earlier values with no time passed. It would be shortened if the table
  // still remembered it.
  write_host_log(*state, "video_health", {{"scope", "0"}, {"samples", "1"}});
  EXPECT_FALSE(log_events().back().ends_with("detail=short"));
}

}  // namespace
}  // namespace quorvane
