/*
 * Finishes a resume review by installing a new arming. It reads a fresh context from the server,
 * then, under the bridge session and the store lock, checks the reviewed records against the
 * unsettled ones, quarantines those that can't resume, writes receipts for the others and archives
 * settled ones. The arming is built from the context and becomes the live one as the last step. An
 * error on the way leaves the previous arming in place, but store changes made before it stay.
 */
#include "orders/review/completion.h"

#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "base/async.h"
#include "bridge/host_bridge.h"
#include "live/execution/codes.h"
#include "live/execution/dispatch.h"
#include "live/execution/review_store.h"
#include "live/execution/verdicts.h"
#include "live/live_manager.h"
#include "orders/codes.h"
#include "orders/review/context.h"

namespace quorvane {
namespace {

// A fresh context; a passing failure is asked again once after 1 s.
Task<Result<Context>> read_fresh_context(LiveManager& live, HostBridge& bridge, const ResumeReviewRequest& request) {
  const auto read = [&] {
    return read_resume_context(bridge, request.bridge_session_id, request.session_id, live_failure_sink(live));
  };
  Result<Context> context = co_await read();
  // Only a passing failure goes on to the second try; a context or any other error is final.
  if (context || !is_transient_bridge_error(context.error())) co_return context;
  co_await sleep_for(live.loop(), 1s);
  // The generation may have changed during the pause, and then a second request would serve
  // nothing.
  CO_TRY(co_await with_bridge_session(bridge, request.bridge_session_id,
                                      [&] { return live.check_generation(request.expected_generation); }));
  co_return co_await read();
}

// Both lists keep the order of the reviewed records.
struct Judged {
  std::vector<std::pair<Record, ResumeReview>> resumable;
  std::vector<Record> unresumable;
};

// The reviewed records must be the unsettled ones, one for one and in order.
Result<Judged> judge(const ExecutionStore& store, const Context& context, const std::vector<ReviewedEntry>& reviewed) {
  const std::vector<Record> unsettled = TRY(pending_records(store, context.account_binding, context.device_binding));
  // Also keeps the index into unsettled below within range. A record added or settled since the
  // review makes the counts differ, and the review has to be done again.
  if (unsettled.size() != reviewed.size()) return fail(errors::live_execution_reconciliation_required);
  Judged judged;
  for (std::size_t at = 0; at < reviewed.size(); ++at) {
    const Record& record = reviewed[at].record;
    if (!record_eq(record, unsettled[at])) return fail(errors::live_execution_reconciliation_required);
    Result<ResumeReview> review = resume_review_from_value(reviewed[at].review);
    // A review that is unreadable or doesn't apply is no error here: its record goes to quarantine
    // and the others carry on.
    if (review && resume_review_applies(record, *review)) {
      judged.resumable.emplace_back(record, std::move(*review));
    } else {
      judged.unresumable.push_back(record);
    }
  }
  return judged;
}

// Maps each record to its lowest position. The positions go stale with any removal, so each user
// builds the map anew.
std::unordered_map<Record, std::size_t, RecordHash> first_indexes(const ExecutionStore& store) {
  std::unordered_map<Record, std::size_t, RecordHash> first;
  for (std::size_t index = 0; index < store.records().size(); ++index) {
    first.try_emplace(store.records()[index].value, index);
  }
  return first;
}

void set_aside(ExecutionStore& store, const std::vector<Record>& unresumable) {
  const auto first = first_indexes(store);
  // A set, so equal records, which map to the same position, are removed once.
  std::unordered_set<std::size_t> indexes;
  for (const Record& record : unresumable) {
    if (const auto found = first.find(record); found != first.end()) indexes.insert(found->second);
  }
  std::vector<std::size_t> sorted(indexes.begin(), indexes.end());
  std::ranges::sort(sorted);
  remove_records_with_receipts(store, sorted, quarantine_mover(store));
}

Result<> write_receipts(ExecutionStore& store, const std::vector<std::pair<Record, ResumeReview>>& resumable) {
  // Built after set_aside has removed its records, so these positions match the store as it is
  // now.
  const auto first = first_indexes(store);
  std::unordered_set<std::string> review_ids;
  for (const auto& receipt : store.resume_receipts()) review_ids.insert(receipt.value.review.review_id);
  for (const auto& [record, review] : resumable) {
    const auto found = first.find(record);
    if (found == first.end()) return fail(errors::live_execution_reconciliation_required);
    const auto& receipts = store.resume_receipts();
    // The same record with the same review already has its receipt, for instance from an attempt
    // that failed later. It is passed over, so a repeat writes nothing twice.
    const bool already = std::ranges::any_of(receipts, [&](const auto& receipt) {
      return receipt.value.record == record && receipt.value.review == review;
    });
    if (already) continue;
    // Here the review id belongs to a different receipt. Unlike the batch review, which sets such
    // a record aside, this stops the installation.
    if (review_ids.contains(review.review_id)) return fail(errors::live_execution_reconciliation_required);
    if (receipts.size() >= max_resume_receipts) return fail(errors::live_execution_history_full);
    TRY(write_resume_receipt(store, found->second, record, review));
    review_ids.insert(review.review_id);
  }
  return {};
}

// The installation, in one stretch under the bridge session, the live state and the store.
Result<std::string> install(LiveManager& live, const ResumeReviewRequest& request, const Context& context,
                            const std::vector<ReviewedEntry>& reviewed, std::uint64_t& archived) {
  LiveState& state = live.state();
  if (state.feed_protection_held) return fail(errors::live_feed_protection_held);
  // The context was read before this point, so the generation has to be checked again here.
  if (state.generation != request.expected_generation) return fail(errors::live_execution_changed);
  if (!state.vendor_open) return fail(errors::live_vendor_closed);
  const LockedStore store = TRY(live.store.lock());

  // Changes nothing in the store, so a mismatch is found before any record is moved.
  const Judged judged = TRY(judge(*store, context, reviewed));
  set_aside(*store, judged.unresumable);
  TRY(write_receipts(*store, judged.resumable));
  TRY(check_store_ready(*store));
  // Read before the archiving, which can take away records that still count towards a round's
  // exposure.
  const std::vector<RecentResume> exposures = TRY(recent_resumed_exposure(*store, context.observed_at));
  const std::size_t moved = archive_reviewed_records(*store, context.observed_at);

  // A copy, since arm_from_context writes the merged limits back and the request is const.
  ArmingLimits limits = request.limits;
  Arming arming = TRY(arm_from_context(context, store->origin(), request.bridge_session_id, request.expected_generation,
                                       limits, live.loop().now()));
  for (const RecentResume& exposure : exposures) {
    const Duration age =
        std::chrono::seconds(exposure.age.seconds) + std::chrono::nanoseconds(exposure.age.nanoseconds);
    // Guards the subtraction against going before the clock's zero. Armed at 10 s, an age of 4 s
    // gives 6 s, while an age of 12 s can't be formed and falls back to 10 s.
    const bool formed = arming.armed_at - Instant{} >= age;
    arming.round_exposure[exposure.table_id] = {.round_id = exposure.round_id,
                                                .at = formed ? arming.armed_at - age : arming.armed_at,
                                                .amount = exposure.total};
  }
  drop_settled_tables(arming, state.table_rounds);
  // Fails instead of wrapping round to 0, which would let old arming numbers come up again.
  if (state.arming_counter == std::numeric_limits<std::uint64_t>::max()) return fail(errors::live_not_armed);
  // Raised first, so the arming gets the new value: a counter at 7 makes this arming 8.
  arming.generation = ++state.arming_counter;
  // Copied out before the arming is moved away on the next line.
  std::string binding_id = arming.binding->execution;
  state.arming = std::move(arming);
  archived = moved;
  return binding_id;
}

}  // namespace

// Gives the execution id of the new binding. The context is read before the bridge session is
// taken for the installation, which is why install checks the state again.
Task<Result<std::string>> resume_completion(LiveManager& live, HostBridge& bridge, const ResumeReviewRequest& request,
                                            std::vector<ReviewedEntry> reviewed, ReviewCounters& counters) {
  const Context context = CO_TRY(co_await read_fresh_context(live, bridge, request));
  std::uint64_t archived = 0;
  std::string binding_id = CO_TRY(co_await with_bridge_session(
      bridge, request.bridge_session_id, [&] { return install(live, request, context, reviewed, archived); }));
  // Reached only after a successful installation, so a failed one leaves the counter untouched.
  counters.archived = archived;
  co_return binding_id;
}

}  // namespace quorvane
