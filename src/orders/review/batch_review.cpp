/*
 * Reviews old unsettled records with the server in three phases. It copies the open records of the
 * arming under the bridge session and the store lock, asks the server about them in chunks with
 * neither held by this code, then takes both again to write receipts, quarantine and archive. The
 * arming can change while the server is asked, so the snapshot carries the generation and the last
 * phase refuses to touch the store if it differs. A failed request ends the asking, but answers
 * received before it are still applied.
 */
#include "orders/review/batch_review.h"

#include <unordered_map>
#include <unordered_set>

#include "base/scope_exit.h"
#include "bridge/host_bridge.h"
#include "live/execution/codes.h"
#include "live/execution/dispatch.h"
#include "live/execution/review_store.h"
#include "live/execution/verdicts.h"
#include "live/execution/written_time.h"
#include "live/live_manager.h"
#include "orders/review/resume_review.h"

namespace quorvane {
namespace {

constexpr std::string_view not_armed = "live_not_armed";

// What the first phase copied, under the arming it was taken for.
struct Snapshot {
  // Compared with the live generation before anything is applied.
  std::uint64_t generation = 0;
  std::string session;
  std::vector<PlacedRecord> records;
};

// Candidates carry a review still to be judged, mismatches have already failed against their
// reply. The field answered counts the records of chunks that got a reply, including those the
// reply left out, which unanswered counts as well.
struct Answers {
  std::vector<ReviewedRecord> candidates;
  std::vector<Record> mismatches;
  std::uint64_t answered = 0;
  std::uint64_t unanswered = 0;
  std::uint32_t batch_calls = 0;
};

struct Applied {
  std::uint64_t reviewed = 0;
  std::uint64_t quarantined = 0;
  std::uint64_t archived = 0;
};

// Fails without an arming or when the arming was made on another bridge session. A blocked store
// is no failure here: it gives an empty snapshot, and the run ends quietly.
Result<Snapshot> take_snapshot(LiveManager& live, const std::string& bridge_session_id) {
  const LiveState& state = live.state();
  if (!state.arming || !state.arming->binding) return fail(not_armed);
  const Binding& target = *state.arming->binding;
  if (target.bridge != bridge_session_id) return fail(errors::live_binding_mismatch);
  const LockedStore store = TRY(live.store.lock());
  Snapshot snapshot{.generation = state.generation, .session = target.session};
  if (store->is_blocked()) return snapshot;
  // Read once, so all records are measured against the same moment.
  const Instant now = live.loop().now();
  // Each search starts one past the last match: with matches at 0 and 3 it searches from 0, 1 and
  // 4, and the last search finds nothing and ends the loop. The size is tested first, so a full
  // snapshot searches no further.
  for (std::optional<std::size_t> index = 0;
       snapshot.records.size() < batch_limits::snapshot_records &&
       (index = find_matching_record(*store, target, *index, batch_limits::min_record_age, now));
       ++*index) {
    // The size before the push is the record's place in the snapshot: 0, 1, 2 and so on.
    snapshot.records.push_back({snapshot.records.size(), store->records()[*index].value});
  }
  return snapshot;
}

Task<Answers> ask_server(LiveManager& live, HostBridge& bridge, const std::string& bridge_session_id,
                         const Snapshot& snapshot, Instant started) {
  Answers answers;
  const std::span<const PlacedRecord> records(snapshot.records);
  for (std::size_t from = 0; from < records.size(); from += batch_limits::chunk_records) {
    // The last chunk may be shorter: 130 records go out as 64, 64 and 2.
    const auto chunk = records.subspan(from, std::min(batch_limits::chunk_records, records.size() - from));
    // Counted before the request, so a failed call is included.
    ++answers.batch_calls;
    Result<Json> reply =
        co_await bridge_request(bridge, bridge_session_id, "live.orderResumeReviewBatch",
                                resume_review_batch_params(snapshot.session, chunk), batch_limits::request_budget_ms);
    // Stops at the first failure instead of trying the other chunks. Their records stay as they
    // are and are counted as left.
    if (!reply) {
      live_tidy(live, "batch_call", reply.error(),
                {{"calls", answers.batch_calls},
                 {"answered", answers.answered},
                 {"records", records.size()},
                 {"elapsedMs", std::max<std::int64_t>(0, whole_ms(live.loop().now() - started))}});
      break;
    }
    // Sorts the reply against the chunk that was asked about, reporting its failures through the
    // live sink.
    BatchReplyLists sorted = parse_reconciliation_reply({chunk.begin(), chunk.end()}, *reply, live_failure_sink(live));
    std::ranges::move(sorted.reviewed, std::back_inserter(answers.candidates));
    std::ranges::move(sorted.unusable, std::back_inserter(answers.mismatches));
    answers.unanswered += sorted.uncovered.size();
    // Adds the whole chunk, also the records just counted as unanswered. The summary balances the
    // two.
    answers.answered += chunk.size();
  }
  co_return answers;
}

// Receipts the answers that let their records resume and sets aside the others, under the arming of the snapshot.
class Application {
 public:
  Application(ExecutionStore& store) : store_(store) {
    // Equal records share one entry, and try_emplace keeps the lowest position.
    for (std::size_t index = 0; index < store.records().size(); ++index) {
      first_index_.try_emplace(store.records()[index].value, index);
    }
    // A review that already backs a receipt must not back a second one.
    for (const auto& receipt : store.resume_receipts()) review_ids_.insert(receipt.value.review.review_id);
  }

  // A stop keeps what was done before it: the receipts written and the records set aside so far.
  Result<> apply(const Answers& answers) {
    // Candidates go first. If they stop on an error, the mismatches are left for a later run, but
    // records already set aside are still moved.
    if (Result<> applied = apply_candidates(answers.candidates); !applied) {
      move_set_aside();
      return applied;
    }
    for (const Record& mismatch : answers.mismatches) {
      if (const auto index = open_index_of(mismatch)) set_aside(*index);
    }
    // Must come before the archiving, which can take records out of the store and so shift the
    // positions collected here.
    move_set_aside();
    // Without a receipt written in this run there is no review time to archive by, and nothing is
    // archived.
    if (latest_) counts_.archived = archive_reviewed_records(store_, latest_->second);
    return {};
  }

  const Applied& counts() const { return counts_; }

 private:
  Result<> apply_candidates(const std::vector<ReviewedRecord>& candidates) {
    for (const ReviewedRecord& candidate : candidates) {
      const auto index = open_index_of(candidate.record);
      // The store may have changed since the snapshot. A record that is gone, receipted or set
      // aside counts neither as reviewed nor as quarantined.
      if (!index) continue;
      const Record& stored = store_.records()[*index].value;
      const auto review = resume_review_from_value(candidate.review);
      // An unreadable review, one that doesn't fit the stored record and one whose id is already
      // used all lead to quarantine. If two records come with review 51, the first gets the
      // receipt and the second is set aside.
      if (!review || !resume_review_applies(stored, *review) || review_ids_.contains(review->review_id)) {
        set_aside(*index);
        continue;
      }
      // A full receipt history is an error, not a reason for quarantine: the record itself may be
      // in order.
      if (store_.resume_receipts().size() >= max_resume_receipts) return fail(errors::live_execution_history_full);
      const auto reviewed_at = WrittenTime::parse(review->reviewed_at);
      // Replaced only by a strictly later time, so the order of the answers doesn't matter. It is
      // set before the write, but a failed write returns before the archiving that would use it.
      if (!latest_ || time_between(latest_->first, *reviewed_at) > TimeSpan{}) {
        latest_ = {*reviewed_at, review->reviewed_at};
      }
      TRY(write_resume_receipt(store_, *index, stored, *review));
      review_ids_.insert(review->review_id);
      ++counts_.reviewed;
    }
    return {};
  }

  // The first stored record equal to `record`, unless it is set aside already or a receipt names its file.
  std::optional<std::size_t> open_index_of(const Record& record) const {
    const auto found = first_index_.find(record);
    if (found == first_index_.end() || set_aside_.contains(found->second)) return std::nullopt;
    if (store_.is_named_by_receipt(store_.records()[found->second].name)) return std::nullopt;
    return found->second;
  }

  void set_aside(std::size_t index) {
    // Counts a position once, however often it is set aside.
    if (set_aside_.insert(index).second) ++counts_.quarantined;
  }

  // All at once, since each removal moves the positions of the records after it.
  void move_set_aside() {
    // The set has no fixed order, so the positions are sorted before they are handed over.
    std::vector<std::size_t> indexes(set_aside_.begin(), set_aside_.end());
    std::ranges::sort(indexes);
    remove_records_with_receipts(store_, indexes, quarantine_mover(store_));
  }

  ExecutionStore& store_;
  // Positions as they were at construction. They hold because nothing is removed until
  // move_set_aside.
  std::unordered_map<Record, std::size_t, RecordHash> first_index_;
  std::unordered_set<std::string> review_ids_;
  std::unordered_set<std::size_t> set_aside_;
  // The latest `reviewedAt` of a receipt written, with its text.
  std::optional<std::pair<WrittenTime, std::string>> latest_;
  Applied counts_;
};

Result<Applied> apply_answers(LiveManager& live, const Snapshot& snapshot, const Answers& answers) {
  const LiveState& state = live.state();
  // The requests gave other work time to drop or replace the arming. Answers taken for an old one
  // must not change the store.
  if (state.generation != snapshot.generation || !state.arming) return fail(live_error::execution_changed);
  const LockedStore store = TRY(live.store.lock());
  // Unlike in the snapshot, a blocked store is a failure here, since there are answers that can't
  // be applied.
  if (store->is_blocked()) return fail(errors::live_execution_storage_unavailable);
  Application application(*store);
  TRY(application.apply(answers));
  return application.counts();
}

}  // namespace

Json resume_review_batch_params(const std::string& session, std::span<const PlacedRecord> chunk) {
  // Made as arrays, so that a chunk without ids of one kind sends an empty list and not null.
  Json order_ids = Json::array();
  Json client_order_ids = Json::array();
  for (const PlacedRecord& placed : chunk) {
    if (placed.record.server_order_id) {
      order_ids.push_back(*placed.record.server_order_id);
    } else {
      client_order_ids.push_back(placed.record.order_id);
    }
  }
  return {{"id", session}, {"body", {{"orderIds", order_ids}, {"clientOrderIds", client_order_ids}}}};
}

Task<std::optional<TidySummary>> batch_review(LiveManager& live, HostBridge& bridge, std::string bridge_session_id) {
  // Taken before waiting for the bridge session, so the elapsed time includes that wait.
  const Instant started = live.loop().now();
  Result<Snapshot> snapshot =
      co_await with_bridge_session(bridge, bridge_session_id, [&] { return take_snapshot(live, bridge_session_id); });
  if (!snapshot) {
    live_tidy(live, "snapshot", snapshot.error());
    co_return std::nullopt;
  }
  // Nothing due for review: no request, no report and no summary.
  if (snapshot->records.empty()) co_return std::nullopt;

  // Runs outside with_bridge_session, so a slow server doesn't keep the session taken between the
  // two locked phases.
  const Answers answers = co_await ask_server(live, bridge, bridge_session_id, *snapshot, started);
  Result<Applied> applied =
      co_await with_bridge_session(bridge, bridge_session_id, [&] { return apply_answers(live, *snapshot, answers); });
  const std::uint64_t records = snapshot->records.size();
  if (!applied) {
    live_tidy(live, "finish", applied.error(), {{"records", records}});
    co_return std::nullopt;
  }
  // For 130 records with one chunk of 64 replied to and 63 of those not covered, left is 130 + 63
  // - 64 = 129. It can't drop below zero, since answered is at most the number of records. The
  // elapsed time is held at 0 or more before it becomes unsigned.
  co_return TidySummary{
      .records = records,
      .reviewed = applied->reviewed,
      .quarantined = applied->quarantined,
      .archived = applied->archived,
      .left = records + answers.unanswered - answers.answered,
      .batch_calls = answers.batch_calls,
      .elapsed_ms = static_cast<std::uint64_t>(std::max<std::int64_t>(0, whole_ms(live.loop().now() - started)))};
}

// The shared pointers are taken by value, so the coroutine keeps both objects alive until it ends.
Task<> batch_review_task(std::shared_ptr<LiveManager> live, std::shared_ptr<HostBridge> bridge,
                         std::string bridge_session_id) {
  std::optional<TidySummary> summary;
  {
    // Clears the flag when the block is left, by an exception too. Otherwise no further review
    // could start.
    const ScopeExit idle([&live] { live->review.is_running = false; });
    summary = co_await batch_review(*live, *bridge, std::move(bridge_session_id));
  }
  // Outside the block, so the throttle is already idle when the event goes out.
  if (summary) emit_arm_event(*live, "tidy", write_json(*summary));
}

void live_tidy(const LiveManager& live, std::string_view stage, std::string_view code, FailureFields fields) {
  if (code == not_armed || code == live_error::execution_changed) return;
  live.reports().failure("live_tidy", stage, code, std::move(fields));
}

}  // namespace quorvane
