/*
 * Checks the reading of peek replies, the delay before the next peek, and the task that joins
 * them. The task tests run on a fake loop whose time moves only when a test advances it, with a
 * window that answers the peek script from `page_reply`. The recorded actions and the pending
 * entry's last reason show what the task did.
 */
#include "evolution/input/round_peek.h"

#include <gtest/gtest.h>

#include "evolution/testing/fake_multiplay.h"

namespace quorvane {
namespace {

TEST(PeekReplyTest, ReadsThePageFunctionsReplyStrictly) {
  // Replies come as bare JSON and as JSON inside a string. The invalid ones lie just past a limit:
  // 25 letters where 24 are allowed, 301 seconds, 600001 ms. An unknown key gives "parse" and not
  // "invalid", because the record is refused before its values are checked.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"state":"ended","why":"result","seconds":null,"ms":10})", "ended/result"},
      {R"("{\"state\":\"running\",\"why\":\"\",\"ms\":0}")", "running/"},
      {R"("null")", "no_observer"},
      {R"({"state":"done","why":"result","ms":1})", "invalid"},
      {R"({"state":"ended","why":"Result","ms":1})", "invalid"},
      {R"({"state":"ended","why":")" + std::string(25, 'a') + R"(","ms":1})", "invalid"},
      {R"({"state":"ended","why":"betting","seconds":301,"ms":1})", "invalid"},
      {R"({"state":"ended","why":"betting","ms":600001})", "invalid"},
      {R"({"state":"ended","why":"betting","ms":1,"more":1})", "parse"},
      {"oops", "parse"},
  };
  for (const auto& [reply, read] : cases) {
    const PeekOutcome outcome = read_peek_reply(EvalResult(reply));
    const auto* status = std::get_if<PeekStatus>(&outcome);
    EXPECT_EQ(status ? status->state + "/" + status->why : std::string(std::get<std::string_view>(outcome)), read)
        << reply;
  }
  EXPECT_EQ(std::get<std::string_view>(read_peek_reply(fail(EvalError::timeout))), "eval_timeout");
  EXPECT_EQ(peek_reason_name("next_round"), "next_round");
  EXPECT_EQ(peek_reason_name("error"), "other");
  EXPECT_EQ(peek_reason_name(""), "other");
}

TEST(PeekReplyTest, SchedulesTheNextPeekByHowTheLastEnded) {
  const Instant now{1h};
  // The third value is the wait from `now`, and none means no further peek. "next_round" carries
  // seconds to show that they don't bring a peek back.
  const std::vector<std::tuple<std::string_view, std::optional<std::int64_t>, std::optional<Duration>>> cases = {
      {"result", std::nullopt, std::nullopt},
      {"next_round", 5, std::nullopt},
      {"betting", 0, 3s},
      {"betting", 300, 63s},
      {"betting", std::nullopt, 8s},
      {"dealing", std::nullopt, 500ms},
      {"missing", std::nullopt, 2s},
      {"no_observer", std::nullopt, 5s},
      {"other", std::nullopt, 1500ms},
  };
  for (const auto& [reason, seconds, after] : cases) {
    const std::optional<Instant> next = next_peek_after(reason, seconds, now);
    EXPECT_EQ(next ? std::optional(*next - now) : std::nullopt, after) << reason;
  }
}

class PeekTaskTest : public InputFixture, public testing::Test {
 protected:
  PeekTaskTest() {
    input.pending.add_pending_order(input.reports(), "evo_a", std::string("r1"), "P", 10000, loop.now());
    // Gives the order the game clock that the task sends with its start request; the task reads it
    // without a check.
    input.pending.mark_pending_order("evo_a", std::string("r1"), std::pair(std::string("12:00:00"), loop.now() - 10s),
                                     loop.now());
    window->page = [this](const std::string& script) -> std::optional<EvalResult> {
      if (script.find("__quorvaneEvolutionPeek") == std::string::npos) return "null";
      // Cuts the request out of the script text between the call's "p(" and the closing ")):", so
      // this depends on the exact spelling in eval_peek and must change with it.
      const std::size_t start = script.find("p(") + 2;
      const Json request = Json::parse(script.substr(start, script.find(")):") - start));
      peeks.push_back(request["action"].get<std::string>());
      return page_reply(request);
    };
    loop.spawn(evolution_peek_task(input, window, alive));
  }
  // Runs while the fixture's loop and input still exist, so the task can see the flag before they
  // go.
  ~PeekTaskTest() override { *alive = false; }

  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
  std::vector<std::string> peeks;
  // Called through the member at each request, so a test can replace it while the task runs. The
  // default ends at the first status and uses the quoted form of reply.
  std::function<std::string(const Json&)> page_reply = [](const Json& request) -> std::string {
    if (request["action"] == "start") return R"("{\"state\":\"started\",\"why\":\"\",\"ms\":0}")";
    return R"("{\"state\":\"ended\",\"why\":\"result\",\"ms\":300}")";
  };
};

TEST_F(PeekTaskTest, WatchesADueOrderUntilItsResultAndThenLeavesIt) {
  loop.advance(1500ms);
  EXPECT_EQ(peeks, (std::vector<std::string>{"start", "status"}));
  const RecordedLine* line = last_line("evolution_peek", "tableId", "evo_a");
  ASSERT_NE(line, nullptr);
  // The watch took 100 ms, one step between start and status, as the fake page answers without
  // using time.
  EXPECT_EQ(line->fields,
            (LogFields{{"tableId", "evo_a"}, {"why", "result"}, {"seconds", "-"}, {"again", "false"}, {"ms", "100"}}));
  EXPECT_EQ(input.pending.entries()[0].peeks, 1u);
  // Well past any retry delay for this order, yet no further request may come after a result.
  loop.advance(5s);
  EXPECT_EQ(peeks.size(), 2u);
}

TEST_F(PeekTaskTest, StepsAsideForAnOrderAndWaitsWhileTheLockIsHeld) {
  // Takes the lock first, so the task finds the order due but can't start. The page must stay
  // untouched, the peek count must stay zero, and no log line may appear.
  std::optional<Semaphore::Permit> held = input.lock.try_acquire();
  loop.advance(1500ms);
  EXPECT_TRUE(peeks.empty());
  EXPECT_EQ(input.pending.entries()[0].last_peek_reason, "lock");
  EXPECT_EQ(input.pending.entries()[0].peeks, 0u);
  EXPECT_EQ(last_line("evolution_peek", "tableId", "evo_a"), nullptr);
  held.reset();

  // A page that keeps running leaves the watch open until the order below arrives.
  page_reply = [](const Json& request) -> std::string {
    if (request["action"] == "start") return R"("{\"state\":\"started\",\"why\":\"\",\"ms\":0}")";
    return R"("{\"state\":\"running\",\"why\":\"\",\"ms\":0}")";
  };
  loop.advance(1600ms);
  ASSERT_FALSE(peeks.empty());
  const auto waiting = loop.start(lock_demo_input(input, loop.now() + 10s, "evo_a", 1000));
  // One watch step is enough: the task sees the waiting order, sends the abort and releases the
  // lock, and the order then gets it within the same 100 ms.
  loop.advance(100ms);
  EXPECT_TRUE(*waiting && **waiting);
  EXPECT_EQ(peeks.back(), "abort");
  EXPECT_EQ(input.pending.entries()[0].last_peek_reason, "yield");
}

TEST_F(PeekTaskTest, AbortsAPageThatKeepsRunningAndEndsWhenTheWindowGoes) {
  page_reply = [](const Json& request) -> std::string {
    if (request["action"] == "start") return R"("{\"state\":\"started\",\"why\":\"\",\"ms\":0}")";
    return R"("{\"state\":\"running\",\"why\":\"\",\"ms\":0}")";
  };
  // A watch begun at the first tick, 250 ms, gives up at the first step past 5 s, about 5350 ms.
  // The retry comes 1500 ms later at the earliest, so at 6500 ms the abort is still the last
  // request.
  loop.advance(6500ms);
  EXPECT_EQ(peeks.back(), "abort");
  EXPECT_EQ(input.pending.entries()[0].last_peek_reason, "stale");
  *alive = false;
  // The first advance lets the task reach its check of `alive`; during the second nothing more may
  // be asked.
  loop.advance(10s);
  const std::size_t after = peeks.size();
  loop.advance(10s);
  EXPECT_EQ(peeks.size(), after);
}

}  // namespace
}  // namespace quorvane
