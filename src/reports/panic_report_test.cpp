/*
 * Checks the shortened locations, the text kept from each kind of throw, and the installed hook
 * through to the log and queue files. The hook test works on a real temporary folder and on
 * process-wide state. The panic count is not reset, so its numbers hold only if no earlier test in
 * the process reported a panic with a data folder set.
 */
#include "reports/panic_report.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "base/text.h"
#include "platform/testing/temporary_folder.h"
#include "reports/startup_context.h"

namespace quorvane {
namespace {

TEST(PanicLocation, KeepsTheLastPiecesOfABuildPath) {
  EXPECT_EQ(panic_location_text("src/app.x", 42), "src/app.x:42");
  EXPECT_EQ(panic_location_text("C:\\build\\deps\\pkg\\src\\x.y", 7), "pkg/src/x.y:7");
  EXPECT_EQ(panic_location_text("/home/ci/deps/registry/src/index-folder/package-1.2.3/src/lib.x", 1),
            "package-1.2.3/src/lib.x:1");
  // Pieces of 55 stay under the limit of 60 each, so only the limit of 120 on the whole text cuts,
  // and the line number goes with it.
  const std::string piece(55, 'a');
  EXPECT_EQ(panic_location_text("/w/" + piece + "/" + piece + "/" + piece, 3),
            (piece + "/" + piece + "/" + piece).substr(0, 120));
  // Here the piece of 200 is cut to 60, which leaves room for the rest and the line number.
  EXPECT_EQ(panic_location_text("/w/" + std::string(200, 'b') + "/c", 3), "w/" + std::string(60, 'b') + "/c:3");
}

TEST(PanicTexts, TellOwnPanicsFromBuiltMessages) {
  EXPECT_EQ(describe_panic({"queue full: 12 items", std::nullopt, "host-failure", true}).what, "queue full");
  EXPECT_EQ(describe_panic({"no separator", std::nullopt, "main", true}).what, "formatted");
  EXPECT_EQ(describe_panic({"unknown exception", std::nullopt, "main", true}).what, "-");
  // What each kind of throw reads as once it reaches the handler: a fixed text whole, a built one up to ": ".
  const auto what_of = [](const std::function<void()>& raise) {
    try {
      raise();
    } catch (...) {
      std::string what;
      const PanicHandler before = set_panic_handler([&](const Panic& fault) { what = describe_panic(fault).what; });
      report_panic(std::current_exception());
      // The handler writes to a local variable, so the earlier one must be back before this scope
      // ends.
      set_panic_handler(before);
      return what;
    }
    return std::string("nothing thrown");
  };
  EXPECT_EQ(what_of([] { panic("a fixed text: kept whole"); }), "a fixed text: kept whole");
  EXPECT_EQ(what_of([] { panic_built("Failed to setup app: error encountered during setup hook: no disk"); }),
            "Failed to setup app");
  EXPECT_EQ(what_of([] { throw std::runtime_error("bad read: 12 bytes"); }), "bad read");
  EXPECT_EQ(what_of([] { throw 7; }), "-");
  // With the last field left out the text counts as fixed and is kept whole. The location check
  // below subtracts 3 from its own line number, so no line may be added or removed between here
  // and there.
  const PanicTexts own = describe_panic({"index out of bounds", std::source_location::current(), ""});
  EXPECT_EQ(own.what, "index out of bounds");
  EXPECT_EQ(own.thread, "-");
  EXPECT_TRUE(own.location.ends_with("panic_report_test.cpp:" + std::to_string(__LINE__ - 3))) << own.location;
}

TEST(PanicHook, ReportsTheFirstPanicsAndPassesEachOn) {
  TemporaryFolder folder;
  int passed_on = 0;
  // Set before the install, this counter becomes the previous handler that the hook passes panics
  // on to.
  set_panic_handler([&](const Panic&) { ++passed_on; });
  install_panic_reports();
  report_panic(std::make_exception_ptr(std::runtime_error("before: any context")));
  EXPECT_FALSE(std::filesystem::exists(folder.path / "logs")) << "without a data folder nothing is written";

  set_startup_context(folder.path, "keeper");
  // Twelve panics pass the queue's limit of 10 but stay below the log's limit of 20.
  for (int i = 0; i < 12; ++i) {
    try {
      panic("said \"no\"");
    } catch (...) {
      report_panic(std::current_exception());
    }
  }
  // One panic came before the data folder was set and 12 after it; the hook passes on those it
  // does not report too.
  EXPECT_EQ(passed_on, 13);
  const auto log_file = system_files().read(folder.path / "logs" / "host.log", 1 << 20);
  ASSERT_TRUE(log_file);
  const std::string& log = *log_file;
  std::size_t panic_lines = 0;
  for (std::size_t at = log.find("event=panic"); at != std::string::npos; at = log.find("event=panic", at + 1)) {
    ++panic_lines;
  }
  EXPECT_EQ(panic_lines, 12u);
  EXPECT_TRUE(contains(log, "event=panic mode=keeper location=")) << log;
  // The log line turns the inner double quotes into single ones, while the queue keeps them,
  // escaped as JSON.
  EXPECT_TRUE(contains(log, "count=12 what=\"said 'no'\"")) << log;
  const auto queue_file = system_files().read(folder.path / "reports" / "pending.jsonl", 1 << 20);
  ASSERT_TRUE(queue_file) << log;
  const std::string& queue = *queue_file;
  EXPECT_EQ(std::ranges::count(queue, '\n'), 1) << "the reports merge into one entry";
  // Panics 11 and 12 are logged but not queued, so the count stops at 10.
  EXPECT_TRUE(contains(queue, "\"count\":10,")) << queue;
  EXPECT_TRUE(contains(queue, "said \\\"no\\\"")) << queue;
  set_startup_context({}, "app");
}

}  // namespace
}  // namespace quorvane
