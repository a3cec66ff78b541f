/*
 * Checks the operator wording for gates, then the log lines and reports that alerts produce with
 * and without sending. The second test shares one pair of recording hooks across its calls, so its
 * indexes into lines and queued depend on the order of those calls.
 */
#include "evolution/upkeep/upkeep_alerts.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

TEST(UpkeepAlertsTest, WordsTheGateForTheOperator) {
  // The defaults leave balance_read unset and the session unexpired, so each case names just what
  // it varies.
  const auto gate = [](std::string word, std::optional<bool> balance_read = std::nullopt, bool expired = false,
                       std::string label = "") {
    Upkeep reading;
    reading.gate = std::move(word);
    reading.balance_read = balance_read;
    reading.expired = expired;
    reading.label = std::move(label);
    return upkeep_gate_label(reading);
  };
  EXPECT_EQ(upkeep_gate_label(std::nullopt), "상태를 못 읽음(스크립트가 안 돎)");
  EXPECT_EQ(gate("balance", false), "₩ 잔고 글자를 못 읽음");
  EXPECT_EQ(gate("balance"), "포인트 1만 미만");
  EXPECT_EQ(gate("not_ready", std::nullopt, true), "유지 준비 안 됨(세션 만료 화면)");
  // What the page says is missing: its screen, or the controller that would decide maintenance bets.
  EXPECT_EQ(gate("not_ready", std::nullopt, false, "no_dom"), "유지 준비 안 됨(에볼 화면 구조를 못 찾음)");
  EXPECT_EQ(gate("not_ready", std::nullopt, false, "no_controller"), "유지 준비 안 됨(세션 유지 기능이 없음)");
  // Both conditions hold here, which pins that expiry takes precedence over the label.
  EXPECT_EQ(gate("not_ready", std::nullopt, true, "no_controller"), "유지 준비 안 됨(세션 만료 화면)");
  EXPECT_EQ(gate("something_new"), "something_new");
}

TEST(UpkeepAlertsTest, LogsEveryAlertAndReportsOnlyWhatIsSent) {
  std::vector<std::pair<std::string, LogFields>> lines;
  std::vector<Json> queued;
  const InputReports reports{
      .log = [&](std::string_view event,
                 LogFields fields) { lines.emplace_back(std::string(event), std::move(fields)); },
      .queue = [&](Json array) { queued.push_back(array.at(0)); }};

  record_upkeep_status(reports, UpkeepAlert::stuck, std::nullopt, 400s, false, true);
  ASSERT_EQ(lines.size(), 1u);
  // Refers into lines, so it must be used before the next alert is recorded, which may reallocate
  // the vector.
  const LogFields& stuck = lines[0].second;
  // One tell field plus the thirteen fields for a missing reading.
  ASSERT_EQ(stuck.size(), 14u);
  EXPECT_EQ(stuck[0], (LogField{"tell", "evo_upkeep_stuck"}));
  EXPECT_EQ(stuck[1], (LogField{"gate", "no_status"}));
  EXPECT_EQ(stuck[13], (LogField{"watchedMs", "400000"}));
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0]["context"]["idleMs"], Json());
  EXPECT_EQ(queued[0]["context"]["watchedMs"], 400000);

  Upkeep expired;
  expired.expired = true;
  expired.gate = "not_ready";
  // Ten characters over the label limit of 40, to show the cut in the context checked below.
  expired.label = std::string(50, 'l');
  record_upkeep_status(reports, UpkeepAlert::session_expired, expired, 1s, true, false);
  EXPECT_EQ(lines[1].second.back(), (LogField{"sent", "false"}));
  EXPECT_EQ(lines[1].second[lines[1].second.size() - 2], (LogField{"resume", "true"}));
  // Still one report: the unsent alert added a log line and nothing to the queue.
  EXPECT_EQ(queued.size(), 1u);

  record_upkeep_status(reports, UpkeepAlert::session_expired, expired, 1s, true, true);
  EXPECT_EQ(queued[1]["message"],
            "마지막 에볼 화면이 이미 만료 — 사이트 첫 화면으로 돌아감 · 유지 준비 안 됨(세션 만료 화면)");
  EXPECT_EQ(queued[1]["context"]["label"], std::string(40, 'l'));
  EXPECT_EQ(queued[1]["context"]["resume"], true);

  // With no reading, the message falls back to the general balance word and the lobby wording.
  record_upkeep_status(reports, UpkeepAlert::balance_zero, std::nullopt, 1s, false, true);
  EXPECT_EQ(queued[2]["message"], "에볼 잔고가 ₩0 으로 읽힘 · 잔고 · 로비 · 게임 화면");
}

}  // namespace
}  // namespace quorvane
