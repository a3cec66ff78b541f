#include "live/page_events.h"

#include <gtest/gtest.h>

#include "live/testing/live_fixture.h"

namespace quorvane {
namespace {

class PageEventsTest : public LiveFixture, public testing::Test {
 protected:
  PageEventsTest() { live.bind_channel(channel); }

  LiveState& state = live.state();
};

Json events_of(std::size_t count) {
  Json events = Json::array();
  for (std::size_t index = 0; index < count; ++index) events.push_back({{"kind", "tick"}, {"n", index}});
  return events;
}

Json nested(int levels) {
  Json value = Json::array();
  for (int level = 1; level < levels; ++level) value = Json::array({value});
  return value;
}

TEST_F(PageEventsTest, RefusesAMalformedBatchWhole) {
  state.arming = Arming{.table_history = {{"evo_a", "r1", loop.now()}}};
  struct Case {
    std::string name;
    Json batch;
    RecordedFailure failure;
  };
  const std::string filler(page_batch_max_bytes, 'x');
  const std::vector<Case> cases = {
      {"object", {{"kind", "result"}}, {"live_publish", "validate", "not_array", {}}},
      {"null", nullptr, {"live_publish", "validate", "not_array", {}}},
      {"201 events", events_of(201), {"live_publish", "validate", "events", {{"events", 201}, {"max", 200}}}},
      {"7 levels", nested(7), {"live_publish", "validate", "depth", {{"bytes", 14}, {"max", 6}}}},
      {"too long",
       Json::array({filler}),
       {"live_publish", "validate", "bytes", {{"bytes", page_batch_max_bytes + 4}, {"max", page_batch_max_bytes}}}},
  };
  for (const Case& refused : cases) {
    failures.clear();
    EXPECT_EQ(outcome(live.publish(refused.batch)), live_error::invalid_batch) << refused.name;
    EXPECT_EQ(failures, std::vector<RecordedFailure>{refused.failure}) << refused.name;
  }
  EXPECT_TRUE(channel->messages.empty());
  EXPECT_TRUE(state.table_rounds.empty());
  EXPECT_FALSE(state.last_table_feed);
  EXPECT_EQ(state.arming->table_history.size(), 1);
}

TEST_F(PageEventsTest, TakesTheLargestBatchAtItsBounds) {
  EXPECT_EQ(outcome(live.publish(events_of(200))), "ok");
  EXPECT_EQ(outcome(live.publish(nested(6))), "ok");
  EXPECT_TRUE(failures.empty());
  ASSERT_EQ(channel->messages.size(), 2);
  EXPECT_EQ(channel->messages[0], (Json{{"type", "events"}, {"events", events_of(200)}}));
}

TEST_F(PageEventsTest, ForwardsLongListsInConsecutiveMessagesOfAtMost200) {
  const Json events = events_of(401);
  const std::vector<Json> messages = live_event_messages(events);
  ASSERT_EQ(messages.size(), 3);
  Json joined = Json::array();
  for (const Json& message : messages) {
    EXPECT_EQ(message["type"], "events");
    EXPECT_LE(message["events"].size(), live_message_max_events);
    for (const Json& event : message["events"]) joined.push_back(event);
  }
  EXPECT_EQ(joined, events);
  EXPECT_EQ(messages[2]["events"].size(), 1);
}

TEST_F(PageEventsTest, SettlesAValidatedBatchBeforeTheLiveStateSeesIt) {
  std::vector<Json> settled;
  // A payout behind every result, as the Evolution input side puts it.
  live.set_result_settlement([&settled](Json batch) {
    settled.push_back(batch);
    Json paid = Json::array();
    for (Json& event : batch) {
      const bool is_result = event["kind"] == "result";
      paid.push_back(std::move(event));
      if (is_result) {
        paid.push_back(
            {{"kind", "order_win"}, {"tableId", paid.back()["tableId"]}, {"roundId", paid.back()["roundId"]}});
      }
    }
    return paid;
  });
  EXPECT_EQ(outcome(live.publish(events_of(201))), live_error::invalid_batch);
  EXPECT_TRUE(settled.empty()) << "a refused batch settles nothing";

  Json batch = events_of(199);
  batch.push_back({{"kind", "result"}, {"tableId", "evo_c"}, {"roundId", "c1"}});
  ASSERT_EQ(outcome(live.publish(batch)), "ok");
  EXPECT_EQ(settled, std::vector<Json>{batch});
  // The payout is the 201st event: it goes out in a second message, not lost behind the first.
  ASSERT_EQ(channel->messages.size(), 2);
  EXPECT_EQ(channel->messages[0]["events"], batch);
  EXPECT_EQ(channel->messages[1]["events"],
            Json::array({{{"kind", "order_win"}, {"tableId", "evo_c"}, {"roundId", "c1"}}}));
}

TEST_F(PageEventsTest, KeepsTheRoundsOfEachTable) {
  const Json batch = {
      {{"kind", "betsopen"}, {"tableId", "evo_a"}, {"roundId", "r1"}},
      {{"kind", "betsopen"}, {"tableId", "spd_7"}, {"roundId", "700"}},
      {{"kind", "result"}, {"tableId", "spd_7"}, {"roundId", "700"}},
      {{"kind", "shuffle"}, {"tableId", "evo_a"}},
      {{"kind", "shuffle"}, {"tableId", "evo_b"}},
      {{"kind", "order_ack"}, {"tableId", "evo_c"}, {"roundId", "c1"}, {"status", "rejected"}, {"side", "T"}},
      {{"kind", "order_ack"}, {"tableId", "evo_d"}, {"roundId", "d1"}, {"status", "rejected"}, {"side", "P"}},
      {{"kind", "order_ack"}, {"tableId", "evo_e"}, {"roundId", "e1"}, {"status", "acked"}},
      {{"kind", "betsopen"}, {"tableId", "evo f"}, {"roundId", "f1"}},
      {{"kind", "betsopen"}, {"tableId", "evo_g"}},
      "not an object",
  };
  EXPECT_EQ(collect_round_marks(batch), (std::vector<RoundMark>{RoundOpened{"evo_a", "r1"}, RoundOpened{"spd_7", "700"},
                                                                RoundFinished{"spd_7", "700"}, ShoeShuffled{"evo_a"},
                                                                ShoeShuffled{"evo_b"}, RoundFinished{"evo_d", "d1"}}));
  ASSERT_EQ(outcome(live.publish(batch)), "ok");
  const std::unordered_map<std::string, TableRounds> expected = {
      {"evo_a", {"r1", "r1"}}, {"spd_7", {"700", "700"}}, {"evo_b", {}}, {"evo_d", {std::nullopt, "d1"}}};
  EXPECT_EQ(state.table_rounds, expected);
  EXPECT_EQ(channel->messages, (std::vector<Json>{{{"type", "events"}, {"events", batch}}}));
}

TEST_F(PageEventsTest, EmptiesTheRoundMapBeforeA513thTable) {
  for (int index = 0; index < 512; ++index) state.table_rounds["t" + std::to_string(index)] = {};
  ASSERT_EQ(outcome(live.publish({{{"kind", "betsopen"}, {"tableId", "t0"}, {"roundId", "1"}}})), "ok");
  EXPECT_EQ(state.table_rounds.size(), 512);
  ASSERT_EQ(outcome(live.publish({{{"kind", "betsopen"}, {"tableId", "new"}, {"roundId", "1"}}})), "ok");
  EXPECT_EQ(state.table_rounds, (std::unordered_map<std::string, TableRounds>{{"new", {"1", std::nullopt}}}));
}

TEST_F(PageEventsTest, StampsTheFeedTimes) {
  const Instant start = loop.now();
  ASSERT_EQ(outcome(live.publish({{{"kind", "balance"}, {"amount", 5}}, {{"kind", "x"}, {"tableId", ""}}})), "ok");
  EXPECT_FALSE(state.last_table_feed);

  ASSERT_EQ(outcome(live.publish({{{"kind", "tables"}, {"tables", {{{"id", "spd_1"}}}}}})), "ok");
  EXPECT_EQ(state.last_table_feed, start);
  EXPECT_FALSE(live.evolution_feed_since(start));

  loop.advance(5s);
  ASSERT_EQ(outcome(live.publish({{{"kind", "tables"}, {"tables", {{{"id", "evo_x"}}}}}})), "ok");
  EXPECT_TRUE(live.evolution_feed_since(start + 5s));
  EXPECT_FALSE(live.evolution_feed_since(start + 6s));
  loop.advance(5s);
  ASSERT_EQ(outcome(live.publish({{{"kind", "card"}, {"tableId", "evo_"}}})), "ok");
  EXPECT_TRUE(live.evolution_feed_since(start + 10s));
}

TEST_F(PageEventsTest, ReleasesTheArmingEntriesOfRoundsThatAreOver) {
  const Instant now = loop.now();
  const auto use = [&](std::string table, std::optional<std::string> round) {
    return TableUse{std::move(table), std::move(round), now};
  };
  state.arming = Arming{.table_history = {use("evo_a", "r1"), use("evo_a", std::nullopt), use("evo_a", "r2"),
                                          use("evo_b", "b1"), use("evo_b", std::nullopt), use("evo_c", "c1")},
                        .round_exposure = {{"evo_a", {"r1", now, 1}},
                                           {"evo_b", {"b1", now, 4}},
                                           {"evo_c", {"c1", now, 6}},
                                           {"evo_d", {std::nullopt, now, 7}}}};
  ASSERT_EQ(outcome(live.publish({
                {{"kind", "betsopen"}, {"tableId", "evo_a"}, {"roundId", "r2"}},
                {{"kind", "shuffle"}, {"tableId", "evo_b"}},
                {{"kind", "result"}, {"tableId", "evo_c"}, {"roundId", "c9"}},
            })),
            "ok");
  EXPECT_EQ(state.arming->table_history,
            (std::vector<TableUse>{use("evo_a", "r2"), use("evo_b", std::nullopt), use("evo_c", "c1")}));
  EXPECT_EQ(state.arming->round_exposure, (std::unordered_map<std::string, RoundExposure>{
                                              {"evo_c", {"c1", now, 6}}, {"evo_d", {std::nullopt, now, 7}}}));

  ASSERT_EQ(outcome(live.publish({{{"kind", "order_win"}, {"tableId", "evo_c"}, {"roundId", "c1"}}})), "ok");
  EXPECT_EQ(state.arming->table_history.size(), 2);

  // Every batch also lets go of what is 120 s old, whatever it tells.
  loop.advance(120s);
  ASSERT_EQ(outcome(live.publish(Json::array())), "ok");
  EXPECT_TRUE(state.arming->table_history.empty());
  EXPECT_TRUE(state.arming->round_exposure.empty());
}

TEST_F(PageEventsTest, WithoutAChannelTheBatchIsTakenAndDropped) {
  live.bind_channel(nullptr);
  EXPECT_EQ(outcome(live.publish({{{"kind", "betsopen"}, {"tableId", "evo_a"}, {"roundId", "r1"}}})), "ok");
  EXPECT_EQ(state.table_rounds.size(), 1);
  EXPECT_TRUE(channel->messages.empty());
}

TEST(PageEventsRulesTest, RecognisesEvolutionResults) {
  EXPECT_TRUE(is_evolution_result_event({{"kind", "result"}, {"tableId", "evo_a-1_B"}}));
  for (const Json& other :
       {Json{{"kind", "result"}, {"tableId", "evo_"}}, Json{{"kind", "result"}, {"tableId", "spd_1"}},
        Json{{"kind", "card"}, {"tableId", "evo_a"}}, Json{{"kind", "result"}, {"tableId", "evo_a b"}},
        Json{{"kind", "result"}, {"tableId", "evo_" + std::string(61, 'a')}}, Json::array()}) {
    EXPECT_FALSE(is_evolution_result_event(other)) << other;
  }
}

TEST(PageEventsRulesTest, ReadsARoundIdOnlyInItsForm) {
  EXPECT_EQ(json_round_id({{"roundId", "eui_1"}}), "eui_1");
  for (const Json& none : {Json{{"roundId", 7}}, Json::array({"eui_1"}), Json{{"roundId", std::string(65, 'r')}},
                           Json{{"roundId", ""}}, Json{{"roundId", "r 1"}}, Json{{"round", "r"}}}) {
    EXPECT_EQ(json_round_id(none), std::nullopt) << none;
  }
}

}  // namespace
}  // namespace quorvane
