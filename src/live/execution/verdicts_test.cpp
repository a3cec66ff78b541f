#include "live/execution/verdicts.h"

#include <gtest/gtest.h>

#include <functional>

#include "live/execution/testing/samples.h"

namespace quorvane {
namespace {

const std::string server_id(32, 'e');

Record linked_record() {
  Record record = samples::record();
  record.server_order_id = server_id;
  return record;
}

// What the server observed of `record`, as the client reported it.
Reconciliation observed(const Record& record) {
  return {.version = 1,
          .authority = "observation_only",
          .evidence_source = "client_reported",
          .account_binding = record.binding.account,
          .device_binding = record.binding.device,
          .session_id = record.binding.session,
          .order = samples::server_order(record)};
}

std::string verdict_of(const Record& record, const Json& reply) {
  const Json verdict = match_linked_record(record, reply);
  return std::string(as_text(member(verdict, "verdict")).value_or("none"));
}

TEST(Verdicts, NeverReleaseARecord) {
  EXPECT_EQ(to_json_text(review_verdict("conflict")),
            R"({"authority":"observation_only","canReleaseNativeRecord":false,"canResume":false,)"
            R"("recordRetained":true,"settlementVerified":false,"verdict":"conflict"})");
}

TEST(Verdicts, MatchOnlyWhatWasObservedAsReported) {
  const Record record = linked_record();
  ASSERT_EQ(verdict_of(record, write_json(observed(record))), "matched_report_only");

  using Change = std::function<void(Reconciliation&)>;
  const std::pair<std::string_view, Change> conflicts[] = {
      {"another evidence source", [](Reconciliation& r) { r.evidence_source = "vendor_verified"; }},
      {"settlement verified", [](Reconciliation& r) { r.settlement_verified = true; }},
      {"releasable", [](Reconciliation& r) { r.can_release_native_record = true; }},
      {"another account", [](Reconciliation& r) { r.account_binding = std::string(64, 'b'); }},
      {"another server id", [](Reconciliation& r) { r.order.id = std::string(32, 'f'); }},
      {"another table", [](Reconciliation& r) { r.order.table_id = "evo_other"; }},
      {"no round", [](Reconciliation& r) { r.order.round_id.reset(); }},
      {"another amount", [](Reconciliation& r) { r.order.amount = 1; }},
      {"a cancel", [](Reconciliation& r) { r.order.cancel = true; }},
      {"an unknown status", [](Reconciliation& r) { r.order.status = "settled"; }},
      {"acked below zero", [](Reconciliation& r) { r.order.acked_amount = -1; }},
      {"an unreadable time", [](Reconciliation& r) { r.order.updated_at = "noon"; }},
  };
  for (const auto& [what, change] : conflicts) {
    Reconciliation seen = observed(record);
    change(seen);
    EXPECT_EQ(verdict_of(record, write_json(seen)), "conflict") << what;
  }

  Reconciliation without_ack = observed(record);
  without_ack.order.acked_amount.reset();
  without_ack.order.status = "local_rejected";
  EXPECT_EQ(verdict_of(record, write_json(without_ack)), "matched_report_only");
  EXPECT_EQ(verdict_of(record, Json{{"version", 1}}), "conflict");
  EXPECT_EQ(verdict_of(samples::record(), write_json(observed(record))), "conflict");
}

TEST(Verdicts, LinkARecordOnlyToAnAckedOrderOfTheSameIdentity) {
  const Record record = samples::record();
  EXPECT_EQ(link_unlinked_record(record, write_json(observed(record))),
            (Json{{"id", samples::session}, {"orderId", server_id}}));

  using Change = std::function<void(Record&, Reconciliation&)>;
  const std::pair<std::string_view, Change> refusals[] = {
      {"bad_shape", [](Record&, Reconciliation&) {}},
      {"already_linked", [](Record& d, Reconciliation&) { d.server_order_id = server_id; }},
      {"bad_order_id", [](Record&, Reconciliation& r) { r.order.id = std::string(32, 'C'); }},
      {"not_acked", [](Record&, Reconciliation& r) { r.order.status = "sent"; }},
      {"identity_mismatch", [](Record&, Reconciliation& r) { r.order.client_order_id = "order-9"; }},
  };
  for (const auto& [reason, change] : refusals) {
    Record changed = record;
    Reconciliation seen = observed(record);
    change(changed, seen);
    const Json reply = reason == "bad_shape" ? Json("nothing") : write_json(seen);
    EXPECT_EQ(link_unlinked_record(changed, reply), fail(reason)) << reason;
  }
  EXPECT_EQ(resume_review_params(record), fail("live_execution_reconciliation_required"));
}

TEST(Verdicts, SortEachRecordOfABatchIntoOneList) {
  const Record linked = linked_record();
  const Record unlinked = samples::record("order-2");
  Record mismatched = linked_record();
  mismatched.order_id = "order-3";
  mismatched.server_order_id = std::string(32, 'd');
  Record unanswered = samples::record("order-4");
  Record unresolvable = samples::record("order-5");
  Record without_reconciliation = samples::record("order-6");

  const Json review{{"order", {{"id", server_id}}}, {"reviewId", "1"}};
  Reconciliation not_acked = observed(unresolvable);
  not_acked.order.status = "sent";
  const Json reply{
      {"items", Json::array({{{"orderId", server_id}, {"review", review}},
                             {{"orderId", *mismatched.server_order_id}, {"review", review}}})},
      {"clientItems",
       Json::array(
           {{{"clientOrderId", "order-2"}, {"reconciliation", write_json(observed(unlinked))}, {"review", review}},
            {{"clientOrderId", "order-5"}, {"reconciliation", write_json(not_acked)}, {"error", "late"}},
            {{"clientOrderId", "order-6"}, {"reconciliation", nullptr}}})},
  };
  samples::Failures failures;
  const BatchReplyLists lists = parse_reconciliation_reply(
      {{0, linked}, {1, unlinked}, {2, mismatched}, {3, unanswered}, {4, unresolvable}, {5, without_reconciliation}},
      reply, failures.sink());

  ASSERT_EQ(lists.reviewed.size(), 2U);
  EXPECT_EQ(lists.reviewed[0].position, 0U);
  EXPECT_EQ(lists.reviewed[1].record, unlinked);
  EXPECT_EQ(lists.reviewed[1].review, review);
  EXPECT_EQ(lists.unusable, (std::vector{mismatched, unresolvable, without_reconciliation}));
  ASSERT_EQ(lists.uncovered.size(), 1U);
  EXPECT_EQ(lists.uncovered[0].position, 3U);

  const auto events = failures.take();
  ASSERT_EQ(events.size(), 3U);
  EXPECT_EQ(events[0], (LiveFailure{.flow = "live_review", .stage = "batch", .reason = "linked_review_mismatch"}));
  EXPECT_EQ(events[1].stage, "unlinked");
  EXPECT_EQ(events[1].reason, "resolve_failed");
  EXPECT_EQ(events[1].fields, (std::vector<std::pair<std::string, Json>>{{"code", "not_acked"},
                                                                         {"status", "sent"},
                                                                         {"error", "late"},
                                                                         {"amount", 10'000},
                                                                         {"ackedAmount", 10'000},
                                                                         {"updatedAt", "2024-05-01T12:00:00Z"}}));
  EXPECT_EQ(events[2].reason, "no_reconciliation");

  EXPECT_EQ(parse_reconciliation_reply({{0, linked}}, Json("garbage"), failures.sink()).uncovered.size(), 1U);
}

TEST(Verdicts, ClassTheErrorsOfAReview) {
  const std::pair<std::string_view, int> classes[] = {
      {"order_not_found", 0},
      {"not_found", 0},
      {"not_found_anywhere", 0},
      {"live_execution_reconciliation_required", 0},
      {"bridge_busy", 1},
      {"bridge_deadline_exceeded", 1},
      {"bridge_session_closed", 2},
      {"not_foun", 2},
      {"live_execution_context_expired", 2},
  };
  for (const auto& [code, expected] : classes) EXPECT_EQ(review_error_class(code), expected) << code;
  EXPECT_TRUE(is_transient_bridge_error("live_execution_orders_settling"));
  EXPECT_TRUE(is_transient_bridge_error("bridge_outcome_unknown"));
  EXPECT_FALSE(is_transient_bridge_error("order_not_found"));
}

TEST(Verdicts, TellProgressInStepsAndAtTheEnd) {
  ReviewProgress progress{.total = 10};
  std::vector<std::optional<Json>> told;
  for (const std::uint64_t added : {1, 1, 1, 1, 5, 4}) told.push_back(advance_review_progress(progress, added, 3));
  EXPECT_EQ(told, (std::vector<std::optional<Json>>{std::nullopt, std::nullopt, Json{{"done", 3}, {"total", 10}},
                                                    std::nullopt, Json{{"done", 9}, {"total", 10}},
                                                    Json{{"done", 10}, {"total", 10}}}));
  EXPECT_EQ(advance_review_progress(progress, 1, 3), std::nullopt);
  ReviewProgress empty;
  EXPECT_EQ(advance_review_progress(empty, 1, 1), std::nullopt);
}

}  // namespace
}  // namespace quorvane
