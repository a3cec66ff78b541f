#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "live/execution/failure.h"
#include "live/execution/records.h"

// How the server's answers about one stored order are judged. These are decisions over values: none of them touches
// the store. A verdict never releases a stored order.
namespace quorvane {

// {"authority": "observation_only", "canReleaseNativeRecord": false, "canResume": false, "recordRetained": true,
// "settlementVerified": false, "verdict": verdict}
Json review_verdict(std::string_view verdict);

// "matched_report_only" when `reply` is a reconciliation that observed exactly this record as the client reported it,
// else "conflict".
Json match_linked_record(const Record& record, const Json& reply);

// For a record without a server order id that the server found: the payload of the resume-review request, or the
// reason it cannot be linked ("bad_shape", "already_linked", "bad_order_id", "not_acked", "identity_mismatch",
// "no_server_id").
Result<Json> link_unlinked_record(const Record& record, const Json& reply);

// {"id": the binding's session, "orderId": the server order id}; "live_execution_reconciliation_required" without one.
Result<Json> resume_review_params(const Record& record);

// A record of a batch with its position there.
struct PlacedRecord {
  std::size_t position = 0;
  Record record;
};

struct ReviewedRecord {
  std::size_t position = 0;
  Record record;
  // As the server sent it; the caller reads it as a review.
  Json review;
};

// Each record of a batch in exactly one list.
struct BatchReplyLists {
  std::vector<ReviewedRecord> reviewed;
  // Answered, but not in a form that can settle the record.
  std::vector<Record> unusable;
  std::vector<PlacedRecord> uncovered;
};

// Sorts the records of one batch request by the reply's `items` (by server order id) and `clientItems` (by the
// client's order id), reporting each unusable answer as "live_review".
BatchReplyLists parse_reconciliation_reply(const std::vector<PlacedRecord>& records, const Json& reply,
                                           const FailureSink& report);

// 0: the server will not find the order; 1: a bridge failure that may pass; 2: anything else.
int review_error_class(std::string_view code);
// The codes on which a review waits and asks again.
bool is_transient_bridge_error(std::string_view code);

struct ReviewProgress {
  std::uint64_t total = 0;
  std::uint64_t done = 0;
  std::uint64_t last_reported = 0;
};

// Counts `added` more records done; gives {"done", "total"} when that is worth telling: at the end, or `step` past
// what was told last.
std::optional<Json> advance_review_progress(ReviewProgress& progress, std::uint64_t added, std::uint64_t step);

}  // namespace quorvane
