#include "live/execution/verdicts.h"

#include <algorithm>
#include <array>

#include "base/text.h"
#include "live/execution/codes.h"
#include "live/execution/written_time.h"

namespace quorvane {
namespace {

constexpr std::array order_statuses{"sent",        "acked",       "intent",      "no_uid",       "locked",
                                    "failed",      "unknown",     "no_round",    "no_socket",    "cancelled",
                                    "send_failed", "stale_round", "ack_timeout", "already_sent", "local_rejected"};

bool observed_as_reported(const Record& record, const Reconciliation& seen) {
  const ReconciliationOrder& order = seen.order;
  const Binding& binding = record.binding;
  return seen.version == 1 && seen.authority == "observation_only" && seen.evidence_source == "client_reported" &&
         !seen.settlement_verified && !seen.can_release_native_record && seen.account_binding == binding.account &&
         seen.device_binding == binding.device && seen.session_id == binding.session &&
         order.session_id == binding.session && record.server_order_id && *record.server_order_id == order.id &&
         order.client_order_id == record.order_id && order.table_id == record.table_id &&
         order.round_id == record.round_id && order.side == record.side && order.amount == record.amount.value_or(0) &&
         order.cancel == record.cancel && std::ranges::find(order_statuses, order.status) != order_statuses.end() &&
         (!order.acked_amount || *order.acked_amount >= 0) && is_rfc3339(order.updated_at);
}

// Further fields of a reply entry's event: what the server said of the order, where it is fit for a report.
void add_order_fields(LiveFailure& failure, const Json& entry) {
  const Json& order = member(member(entry, "reconciliation"), "order");
  const auto add_token = [&](std::string_view key, const Json& value) {
    const auto text = as_text(value);
    if (text && is_identifier(*text, 24)) failure.fields.emplace_back(key, value);
  };
  add_token("status", member(order, "status"));
  add_token("error", member(entry, "error"));
  if (!order.is_object()) return;
  failure.fields.emplace_back("amount", member(order, "amount"));
  failure.fields.emplace_back("ackedAmount", member(order, "ackedAmount"));
  add_token("uid", member(order, "uid"));
  if (const Json& tie = member(order, "tie"); tie.is_primitive() && !tie.is_null())
    failure.fields.emplace_back("tie", tie);
  if (const auto updated = as_text(member(order, "updatedAt"))) failure.fields.emplace_back("updatedAt", *updated);
}

const Json* first_with(const Json& items, std::string_view key, std::string_view value) {
  if (!items.is_array()) return nullptr;
  const auto found = std::ranges::find_if(items, [&](const Json& item) { return as_text(member(item, key)) == value; });
  return found == items.end() ? nullptr : &*found;
}

}  // namespace

Json review_verdict(std::string_view verdict) {
  return Json{{"verdict", verdict},          {"authority", "observation_only"}, {"recordRetained", true},
              {"settlementVerified", false}, {"canReleaseNativeRecord", false}, {"canResume", false}};
}

Json match_linked_record(const Record& record, const Json& reply) {
  const auto seen = reconciliation_from_value(reply);
  return review_verdict(seen && observed_as_reported(record, *seen) ? "matched_report_only" : "conflict");
}

Result<Json> link_unlinked_record(const Record& record, const Json& reply) {
  const auto seen = reconciliation_from_value(reply);
  if (!seen) return fail("bad_shape");
  if (record.server_order_id) return fail("already_linked");
  if (!is_server_order_id(seen->order.id)) return fail("bad_order_id");
  if (seen->order.status != "acked") return fail("not_acked");
  Record linked = record;
  linked.server_order_id = seen->order.id;
  if (!observed_as_reported(linked, *seen)) return fail("identity_mismatch");
  auto payload = resume_review_params(linked);
  if (!payload) return fail("no_server_id");
  return payload;
}

Result<Json> resume_review_params(const Record& record) {
  if (!record.server_order_id) return fail(errors::live_execution_reconciliation_required);
  return Json{{"id", record.binding.session}, {"orderId", *record.server_order_id}};
}

BatchReplyLists parse_reconciliation_reply(const std::vector<PlacedRecord>& records, const Json& reply,
                                           const FailureSink& report) {
  BatchReplyLists lists;
  const auto unusable = [&](const PlacedRecord& placed, const Json& entry, std::string stage, std::string reason,
                            std::optional<std::string> code = std::nullopt) {
    LiveFailure failure{.flow = "live_review", .stage = std::move(stage), .reason = std::move(reason)};
    if (code) failure.fields.emplace_back("code", *code);
    add_order_fields(failure, entry);
    if (report) report(std::move(failure));
    lists.unusable.push_back(placed.record);
  };
  const auto reviewed_if = [&](const PlacedRecord& placed, const Json& entry, std::string_view order_id,
                               std::string_view mismatch) {
    const Json& review = member(entry, "review");
    if (as_text(member(member(review, "order"), "id")) != order_id)
      return unusable(placed, entry, "batch", std::string(mismatch));
    lists.reviewed.push_back({placed.position, placed.record, review});
  };

  for (const PlacedRecord& placed : records) {
    const Record& record = placed.record;
    if (record.server_order_id) {
      const Json* entry = first_with(member(reply, "items"), "orderId", *record.server_order_id);
      if (!entry) {
        lists.uncovered.push_back(placed);
      } else {
        reviewed_if(placed, *entry, *record.server_order_id, "linked_review_mismatch");
      }
      continue;
    }
    const Json* entry = first_with(member(reply, "clientItems"), "clientOrderId", record.order_id);
    if (!entry) {
      lists.uncovered.push_back(placed);
      continue;
    }
    const Json& seen = member(*entry, "reconciliation");
    if (seen.is_null()) {
      unusable(placed, *entry, "batch", "no_reconciliation");
      continue;
    }
    const auto payload = link_unlinked_record(record, seen);
    if (!payload) {
      unusable(placed, *entry, "unlinked", "resolve_failed", payload.error());
      continue;
    }
    reviewed_if(placed, *entry, *as_text(member(*payload, "orderId")), "unlinked_review_mismatch");
  }
  return lists;
}

int review_error_class(std::string_view code) {
  constexpr std::array definite{"order_not_found", "resume_review_required", "live_execution_record_not_found",
                                "live_execution_reconciliation_required"};
  constexpr std::array transient{"bridge_busy", "bridge_request_failed", "bridge_outcome_unknown",
                                 "bridge_deadline_exceeded"};
  if (code.starts_with("not_found") || std::ranges::find(definite, code) != definite.end()) return 0;
  if (std::ranges::find(transient, code) != transient.end()) return 1;
  return 2;
}

bool is_transient_bridge_error(std::string_view code) {
  return review_error_class(code) == 1 || code == "live_execution_orders_settling" ||
         code == "live_execution_context_expired";
}

std::optional<Json> advance_review_progress(ReviewProgress& progress, std::uint64_t added, std::uint64_t step) {
  const bool reaches_total = added >= progress.total - progress.done;
  progress.done = reaches_total ? progress.total : progress.done + added;
  const bool worth_telling = reaches_total || progress.done - progress.last_reported >= step;
  if (progress.total == 0 || progress.done == progress.last_reported || !worth_telling) return std::nullopt;
  progress.last_reported = progress.done;
  return Json{{"done", progress.done}, {"total", progress.total}};
}

}  // namespace quorvane
