#include "orders/review/context.h"

#include <gtest/gtest.h>

#include <functional>

#include "orders/testing/orders_world.h"
#include "orders/testing/server_records.h"

namespace quorvane {
namespace {

using server_records::context;

struct BadContext {
  std::string name;
  std::function<void(Json&)> change;
  // A reason reported as "live_context" / "parse_v2", or else the code answered without a report.
  std::string reason;
  std::string code = "live_execution_context_invalid";
};

class ResumeContext : public OrdersWorld, public testing::Test {
 protected:
  // What the checks answer for a context of `value`; "ok" when it passes.
  std::string checked(const Json& value, const std::string& session = samples::session) {
    auto read = context_from_value(value);
    if (!read) return "unreadable";
    auto result = check_resume_context(std::move(*read), session, report);
    return result ? "ok" : result.error();
  }

  FailureSink report = [this](LiveFailure failure) { reported.push_back(failure.stage + "/" + failure.reason); };
  std::vector<std::string> reported;
};

TEST_F(ResumeContext, PassesAValidContextWithoutAWord) {
  EXPECT_EQ(checked(context()), "ok");
  Json without_tables = context();
  without_tables.erase("chargedTableIds");
  EXPECT_EQ(checked(without_tables), "ok") << "absent ids are an empty list";
  Json sixty = context();
  for (int table = 0; table < 60; ++table) sixty["chargedTableIds"].push_back("spd_" + std::to_string(table));
  sixty["tableCount"] = 60;
  sixty["chargedTableIds"][0] = std::string(128, 'x');
  EXPECT_EQ(checked(sixty), "ok");
  Json extra_feed_member = context();
  extra_feed_member["feedProtection"]["note"] = "ignored";
  EXPECT_EQ(checked(extra_feed_member), "ok");
  Json last_second = context();
  last_second["observedAt"] = "2024-05-01T14:59:59Z";
  EXPECT_EQ(checked(last_second), "ok");
  EXPECT_TRUE(reported.empty());
}

TEST_F(ResumeContext, RefusesAnUnreadableValue) {
  const std::vector<std::function<void(Json&)>> changes = {
      [](Json& c) { c["extra"] = 1; },
      [](Json& c) { c["caps"]["extra"] = 1; },
      [](Json& c) { c["caps"].erase("balanceFloor"); },
      [](Json& c) { c["observedAt"] = nullptr; },
      [](Json& c) { c["tableCount"] = -1; },
      [](Json& c) { c["caps"]["perBet"] = 1.5; },
      [](Json& c) { c["version"] = 2.0; },
      [](Json& c) { c["chargedTableIds"] = nullptr; },
      [](Json& c) { c.erase("feedProtection"); },
  };
  for (const auto& change : changes) {
    Json value = context();
    change(value);
    EXPECT_EQ(checked(value), "unreadable") << value.dump();
  }
}

TEST_F(ResumeContext, AnswersTheFirstFailingCheck) {
  const auto feed = [](std::string key, Json value) {
    return [key, value](Json& c) { c["feedProtection"][key] = value; };
  };
  const auto held = [](Json& c) {
    c["feedProtection"]["enabled"] = true;
    c["feedProtection"]["mode"] = "settlement_only";
    c["feedProtection"]["newExposureBlocked"] = true;
  };
  const std::vector<BadContext> cases = {
      {"version", [](Json& c) { c["version"] = 1; }, "version"},
      {"authority", [](Json& c) { c["authority"] = "server"; }, "authority"},
      {"session", [](Json& c) { c["sessionId"] = std::string(32, '6'); }, "session"},
      {"account", [](Json& c) { c["accountBinding"] = std::string(64, 'A'); }, "account_binding"},
      {"device", [](Json& c) { c["deviceBinding"] = std::string(63, 'd'); }, "device_binding"},
      {"vendor", [](Json& c) { c["vendorAccountBinding"] = "known"; }, "vendor_binding"},
      {"observed", [](Json& c) { c["observedAt"] = "2024-05-01 03:00:00Z"; }, "observed_at"},
      {"feed null", [](Json& c) { c["feedProtection"] = nullptr; }, "feed_session"},
      {"feed session", feed("sessionId", std::string(32, '6')), "feed_session"},
      {"feed resume", feed("canResumeAutomatically", true), "feed_resume"},
      {"feed time", feed("serverTime", "later"), "feed_time"},
      {"feed mode", feed("mode", "open"), "feed_mode"},
      {"feed enabled without block",
       [&](Json& c) {
         held(c);
         c["feedProtection"]["newExposureBlocked"] = false;
       },
       "feed_mode"},
      {"feed disabled without enabledAt", [](Json& c) { c["feedProtection"].erase("enabledAt"); }, "feed_mode"},
      {"feed disabled but blocking", feed("newExposureBlocked", true), "feed_mode"},
      {"feed held", held, "", "live_feed_protection_held"},
      {"stopped", [](Json& c) { c["state"] = "stopped"; }, "", "live_execution_context_blocked"},
      {"inactive", [](Json& c) { c["isActive"] = false; }, "", "live_execution_context_blocked"},
      {"settling", [](Json& c) { c["unresolvedAccountOrderCount"] = 1; }, "", "live_execution_orders_settling"},
      {"caps", [](Json& c) { c["caps"]["maxTables"] = 0; }, "caps"},
      {"no day end", [](Json& c) { c.erase("accountingDayEndsAt"), c.erase("accountingDay"); }, "day_end"},
      {"no day", [](Json& c) { c["accountingDay"] = nullptr; }, "day"},
      {"bad day", [](Json& c) { c["accountingDay"] = "2024-02-30"; }, "day"},
      {"observed after the day",
       [](Json& c) {
         c["observedAt"] = "2024-05-01T15:00:00Z";
         c["feedProtection"]["serverTime"] = "2024-05-01T15:00:00Z";
       },
       "day_observed"},
      {"day end a day late", [](Json& c) { c["accountingDayEndsAt"] = "2024-05-03T00:00:00+09:00"; }, "day_end_date"},
      {"day end with a fraction", [](Json& c) { c["accountingDayEndsAt"] = "2024-05-02T00:00:00.5+09:00"; },
       "day_end_time"},
      {"day end at one", [](Json& c) { c["accountingDayEndsAt"] = "2024-05-02T01:00:00+09:00"; }, "day_end_time"},
      {"day charge beyond signed", [](Json& c) { c["chargedDayAmount"] = 9'223'372'036'854'775'808ULL; },
       "amount_range"},
      {"rejections beyond 32 bits", [](Json& c) { c["consecutiveRejections"] = 4'294'967'296ULL; }, "amount_range"},
      {"count without ids", [](Json& c) { c["tableCount"] = 1; }, "table_count"},
      {"61 tables",
       [](Json& c) {
         for (int table = 0; table < 61; ++table) c["chargedTableIds"].push_back("spd_" + std::to_string(table));
         c["tableCount"] = 61;
       },
       "table_count"},
      {"empty id",
       [](Json& c) {
         c["chargedTableIds"] = {""};
         c["tableCount"] = 1;
       },
       "table_ids"},
      {"id with a stop",
       [](Json& c) {
         c["chargedTableIds"] = {"evo.a"};
         c["tableCount"] = 1;
       },
       "table_ids"},
      {"id of 129",
       [](Json& c) {
         c["chargedTableIds"] = {std::string(129, 'x')};
         c["tableCount"] = 1;
       },
       "table_ids"},
      {"same id twice",
       [](Json& c) {
         c["chargedTableIds"] = {"spd_1", "spd_1"};
         c["tableCount"] = 2;
       },
       "table_ids_dup"},
  };
  for (const BadContext& bad : cases) {
    Json value = context();
    bad.change(value);
    reported.clear();
    EXPECT_EQ(checked(value), bad.code) << bad.name;
    const std::vector<std::string> expected =
        bad.reason.empty() ? std::vector<std::string>{} : std::vector<std::string>{"parse_v2/" + bad.reason};
    EXPECT_EQ(reported, expected) << bad.name;
  }
}

TEST_F(ResumeContext, RefusesAnUpperCaseSessionEvenWhenTheServerEchoesIt) {
  const std::string upper(32, 'A');
  Json value = context(upper);
  EXPECT_EQ(checked(value, upper), "live_execution_context_invalid");
  EXPECT_EQ(reported, std::vector<std::string>{"parse_v2/session_hex"});
}

TEST_F(ResumeContext, IsAskedForTheSessionAndLeavesItsReasonForTheArmingCommand) {
  (void)take_last_context_check();
  Json reply = context();
  server.handlers["live.executionResumeContext"] = [&](const Json&) { return ServerAnswer::ok(reply); };
  const auto read = run(read_resume_context(*bridge, bridge_session, samples::session, report));
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->caps.per_bet, 100'000);
  EXPECT_EQ(server.payloads("live.executionResumeContext"), (std::vector<Json>{Json{{"id", samples::session}}}));

  reply["caps"] = "none";
  EXPECT_EQ(run(read_resume_context(*bridge, bridge_session, samples::session, report)),
            fail("live_execution_context_invalid"));
  EXPECT_EQ(reported, std::vector<std::string>{"parse_v2/shape"});
  EXPECT_EQ(take_last_context_check(), "shape");
  EXPECT_EQ(take_last_context_check(), std::nullopt);
}

TEST_F(ResumeContext, PassesABridgeFailureOnWithoutAReport) {
  server.handlers["live.executionResumeContext"] = [](const Json&) { return ServerAnswer::none(); };
  EXPECT_EQ(run(read_resume_context(*bridge, bridge_session, samples::session, report)),
            fail("bridge_deadline_exceeded"));
  server.handlers["live.executionResumeContext"] = [](const Json&) { return ServerAnswer::refused("not_found"); };
  EXPECT_EQ(run(read_resume_context(*bridge, bridge_session, samples::session, report)), fail("not_found"));
  EXPECT_TRUE(reported.empty());

  server.handlers["live.executionResumeContext"] = [](const Json&) { return ServerAnswer::ok(context(), 11'900ms); };
  EXPECT_TRUE(run(read_resume_context(*bridge, bridge_session, samples::session, report)));
}

}  // namespace
}  // namespace quorvane
