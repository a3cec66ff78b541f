#include "orders/reconcile.h"

#include <gtest/gtest.h>

#include "live/execution/verdicts.h"
#include "orders/codes.h"
#include "orders/testing/order_fixture.h"
#include "orders/testing/server_records.h"

namespace quorvane {
namespace {

std::string outcome(const Result<Json>& result) { return result ? result->dump() : result.error(); }

// The server's usual context of `session`, without feed protection or an accounting day.
Json context_of(const std::string& session) {
  Json context = server_records::context(session);
  context["feedProtection"] = nullptr;
  context["caps"]["perBet"] = 10'000;
  context["caps"]["maxTables"] = 3;
  context["observedAt"] = "2024-05-01T12:00:00Z";
  for (const char* member : {"chargedTableIds", "accountingDay", "accountingDayEndsAt"}) context.erase(member);
  return context;
}

class ReconcileTest : public OrderFixture, public testing::Test {
 protected:
  ReconcileTest() {
    host.last().responder = [this](const Json& request) -> std::optional<std::string> {
      asked.push_back(request);
      const std::string command = request.at("command").get<std::string>();
      if (command == "live.executionContext") return ok_reply_line(request, context);
      if (command == "live.orderReconciliation") return ok_reply_line(request, reconciliation);
      return failed_reply_line(request, "unsupported_command");
    };
  }

  void store(Record record) {
    auto locked = live.store.lock().value();
    locked->add_record(
        {samples::file_name(record_prefix, static_cast<int>(locked->records().size())), std::move(record)},
        std::nullopt);
  }

  Result<Json> reconcile(std::string order_id, std::string session = samples::session) {
    return loop.run(reconcile_stored_order(live, bridge, bridge_session, std::move(session), std::move(order_id)));
  }

  Json context = context_of(samples::session);
  Json reconciliation;
  std::vector<Json> asked;
};

TEST_F(ReconcileTest, AnUnlinkedRecordIsToldAsSuchAndTheArmingEnds) {
  arm();
  store(samples::record("order-1"));
  const std::uint64_t generation = live.state().generation;
  EXPECT_EQ(reconcile("order-1", std::string(32, '5')), review_verdict("unlinked_local_record"));
  EXPECT_FALSE(live.state().arming);
  EXPECT_EQ(live.state().generation, generation + 1);
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(asked[0]["command"], "live.executionContext");
  EXPECT_EQ(asked[0]["payload"], (Json{{"id", samples::session}}));
}

// The context speaks for its own account and device: an unlinked record of the session recorded under another one
// is in conflict with it, not missing.
TEST_F(ReconcileTest, AnUnlinkedRecordOfAnotherDeviceConflictsWithTheContext) {
  Record elsewhere = samples::record("order-1");
  elsewhere.binding.device = std::string(64, 'c');
  store(elsewhere);
  EXPECT_EQ(reconcile("order-1"), review_verdict("conflict"));
}

TEST_F(ReconcileTest, ALinkedRecordIsJudgedByTheServersReconciliation) {
  Record linked = samples::record("order-1");
  linked.server_order_id = std::string(32, 'e');
  store(linked);
  const ReconciliationOrder order = samples::server_order(linked);
  reconciliation = {{"version", 1},
                    {"authority", "observation_only"},
                    {"evidenceSource", "client_reported"},
                    {"settlementVerified", false},
                    {"canReleaseNativeRecord", false},
                    {"accountBinding", samples::account},
                    {"deviceBinding", samples::device},
                    {"sessionId", samples::session},
                    {"order", write_json(order)}};
  EXPECT_EQ(reconcile("order-1"), review_verdict("matched_report_only"));
  ASSERT_EQ(asked.size(), 2);
  EXPECT_EQ(asked[1]["payload"], (Json{{"id", samples::session}, {"orderId", std::string(32, 'e')}}));
  reconciliation["order"]["amount"] = 10'001;
  EXPECT_EQ(reconcile("order-1"), review_verdict("conflict"));
}

TEST_F(ReconcileTest, RefusesWhatItCannotJudge) {
  store(samples::record("order-1"));
  store(samples::record("order-2"));
  store(samples::record("order-2"));
  Record elsewhere = samples::record("order-3");
  elsewhere.binding.session = std::string(32, '7');
  store(elsewhere);
  EXPECT_EQ(outcome(reconcile("order-9")), errors::live_execution_record_not_found);
  EXPECT_EQ(outcome(reconcile("order-2")), errors::live_execution_record_ambiguous);
  EXPECT_EQ(outcome(reconcile("order-3")), errors::live_execution_record_not_found);

  arm();
  EXPECT_EQ(outcome(reconcile("order-1", std::string(31, '5'))), errors::live_invalid_order);
  EXPECT_EQ(outcome(loop.run(reconcile_stored_order(live, bridge, "other", samples::session, "order-1"))),
            bridge_error::session_closed);
  EXPECT_TRUE(live.state().arming);

  context["caps"]["extra"] = 1;
  EXPECT_EQ(outcome(reconcile("order-1")), errors::live_execution_context_invalid);
  EXPECT_EQ(failures.back(), (RecordedFailure{"live_context", "observe", "shape", {}}));
  context = context_of(std::string(32, '6'));
  EXPECT_EQ(outcome(reconcile("order-1")), errors::live_execution_context_invalid);
  EXPECT_EQ(failures.back().reason, "session");
  EXPECT_FALSE(live.state().arming);
}

TEST_F(ReconcileTest, AnArmingMadeMeanwhileEndsTheReconciliation) {
  store(samples::record("order-1"));
  host.last().responder = [this](const Json& request) -> std::optional<std::string> {
    live.drop_arming();
    return ok_reply_line(request, context);
  };
  EXPECT_EQ(outcome(reconcile("order-1")), errors::live_execution_changed);
}

}  // namespace
}  // namespace quorvane
