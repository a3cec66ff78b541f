#include "orders/review/resume_review.h"

#include <algorithm>
#include <array>
#include <deque>
#include <map>
#include <span>

#include "base/async.h"
#include "base/scope_exit.h"
#include "base/semaphore.h"
#include "bridge/host_bridge.h"
#include "live/execution/codes.h"
#include "live/execution/dispatch.h"
#include "live/execution/review_store.h"
#include "live/execution/verdicts.h"
#include "live/live_manager.h"
#include "orders/codes.h"
#include "orders/review/batch_review.h"
#include "orders/review/completion.h"
#include "orders/review/context.h"
#include "orders/review/single_review.h"

namespace quorvane {
namespace {

using namespace resume_limits;

constexpr std::array<Duration, 10> settle_waits = {1s, 2s, 3s, 4s, 5s, 5s, 5s, 5s, 5s, 5s};

std::uint64_t elapsed_ms(const LiveManager& live, Instant since) {
  return static_cast<std::uint64_t>(std::max<std::int64_t>(0, whole_ms(live.loop().now() - since)));
}

// One review: its request, its counters and the lists it gathers.
struct Review {
  LiveManager& live;
  HostBridge& bridge;
  const ResumeReviewRequest& request;
  ReviewCounters& counters;

  Context context;
  Instant context_at{};
  std::vector<Record> selected;
  std::uint64_t foreign = 0;
  std::vector<ReviewedRecord> reviewed;
  std::vector<Record> unresolved;
  std::vector<PlacedRecord> fallback;
  ReviewProgress progress;

  FailureSink report() const { return live_failure_sink(live); }
  bool context_too_old() const { return live.loop().now() - context_at >= context_life; }
  void tell_progress(std::uint64_t added, std::uint64_t step) {
    if (auto told = advance_review_progress(progress, added, step))
      emit_arm_event(live, "review_progress", std::move(*told));
  }
};

// The context, after waiting while the server settles: at most 40 s in all from the start.
Task<Result<>> read_context(Review& review) {
  LiveManager& live = review.live;
  ReviewCounters& counters = review.counters;
  const std::string& bridge_session = review.request.bridge_session_id;
  for (;;) {
    Result<Context> read =
        co_await read_resume_context(review.bridge, bridge_session, review.request.session_id, review.report());
    if (read) {
      review.context = std::move(*read);
      review.context_at = live.loop().now();
      co_return Result<>();
    }
    const std::string code = read.error();
    if (code == context_error::feed_protection_held) {
      CO_TRY(co_await with_bridge_session(review.bridge, bridge_session, [&] {
        live.hold_for_feed_protection();
        return Result<>();
      }));
      co_return fail(code);
    }
    if (!is_transient_bridge_error(code)) co_return fail(code);
    const Duration wait = settle_waits[std::min<std::size_t>(counters.settle_attempts, settle_waits.size() - 1)];
    if (live.loop().now() - review.request.started_at + wait > settle_budget) co_return fail(code);
    ++counters.settle_attempts;
    emit_arm_event(live, "settle_wait",
                   {{"attempt", counters.settle_attempts},
                    {"code", code},
                    {"waitMs", whole_ms(wait)},
                    {"elapsedMs", elapsed_ms(live, review.request.started_at)}});
    co_await sleep_for(live.loop(), wait);
    counters.settle_wait_ms += static_cast<std::uint64_t>(whole_ms(wait));
    CO_TRY(co_await with_bridge_session(review.bridge, bridge_session,
                                        [&] { return live.check_generation(review.request.expected_generation); }));
  }
}

// Sets aside the records of another account or device and takes the unsettled rest, in store order.
Result<> select_records(Review& review) {
  LiveManager& live = review.live;
  if (live.state().generation != review.request.expected_generation) return fail(errors::live_execution_changed);
  const LockedStore store = TRY(live.store.lock());
  const Context& context = review.context;
  if (!store->is_blocked()) {
    std::vector<std::size_t> foreign;
    for (std::size_t index = 0; index < store->records().size(); ++index) {
      const Binding& binding = store->records()[index].value.binding;
      if (binding.account != context.account_binding || binding.device != context.device_binding) {
        foreign.push_back(index);
      }
    }
    remove_records_with_receipts(*store, foreign, quarantine_mover(*store));
    review.foreign = foreign.size();
  }
  review.selected = TRY(pending_records(*store, context.account_binding, context.device_binding));
  ReviewCounters& counters = review.counters;
  counters.records = review.selected.size();
  counters.linked =
      std::ranges::count_if(review.selected, [](const Record& r) { return r.server_order_id.has_value(); });
  counters.unlinked = counters.records - counters.linked;
  review.progress.total = counters.records;
  return {};
}

// The selected records by their binding session in ascending order, each group cut into batches.
std::vector<std::vector<PlacedRecord>> batches_of(const std::vector<Record>& selected) {
  std::map<std::string, std::vector<PlacedRecord>> groups;
  for (std::size_t index = 0; index < selected.size(); ++index) {
    groups[selected[index].binding.session].push_back({index, selected[index]});
  }
  std::vector<std::vector<PlacedRecord>> batches;
  for (auto& [session, group] : groups) {
    for (std::size_t from = 0; from < group.size(); from += batch_size) {
      const auto end = group.begin() + static_cast<std::ptrdiff_t>(std::min(group.size(), from + batch_size));
      batches.emplace_back(group.begin() + static_cast<std::ptrdiff_t>(from), end);
    }
  }
  return batches;
}

bool is_resend_code(std::string_view code) {
  return code == "bridge_deadline_exceeded" || code == "bridge_outcome_unknown" || code == "bridge_busy";
}

bool is_fallback_code(std::string_view code) {
  return code == "unsupported_command" || code == "bridge_unsupported_command" || code == "bridge_request_failed" ||
         code.starts_with("not_found");
}

Task<Result<>> review_in_batches(Review& review) {
  bool batch_mode = true;
  for (std::vector<PlacedRecord>& batch : batches_of(review.selected)) {
    if (!batch_mode) {
      std::ranges::move(batch, std::back_inserter(review.fallback));
      continue;
    }
    const Json request = resume_review_batch_params(batch.front().record.binding.session, batch);
    const auto send = [&]() {
      ++review.counters.batch_calls;
      return bridge_request(review.bridge, review.request.bridge_session_id, "live.orderResumeReviewBatch", request,
                            batch_budget_ms);
    };
    Result<Json> reply = co_await send();
    if (!reply && is_resend_code(reply.error())) {
      co_await sleep_for(review.live.loop(), 1s);
      reply = co_await send();
    }
    if (reply) {
      BatchReplyLists sorted = parse_reconciliation_reply(batch, *reply, review.report());
      std::ranges::move(sorted.reviewed, std::back_inserter(review.reviewed));
      std::ranges::move(sorted.unusable, std::back_inserter(review.unresolved));
      const std::size_t answered = batch.size() - sorted.uncovered.size();
      std::ranges::move(sorted.uncovered, std::back_inserter(review.fallback));
      review.tell_progress(answered, 1);
    } else if (is_fallback_code(reply.error())) {
      batch_mode = false;
      std::ranges::move(batch, std::back_inserter(review.fallback));
    } else {
      co_return fail(reply.error());
    }
    if (review.context_too_old()) co_return fail(errors::live_execution_context_expired);
  }
  co_return Result<>();
}

// What one per-order review gives back to the review.
struct GateOutcome {
  Record record;
  Result<Json> result;
  std::size_t index = 0;
  std::uint32_t calls = 0;
  bool panicked = false;
};

// The per-order reviews in flight. Dropping the review cancels them: each stops at its next wait and its outcome is
// never taken.
struct GateTasks {
  explicit GateTasks(EventLoop& loop) : permits(loop, parallel_reviews) {}

  Semaphore permits;
  std::deque<GateOutcome> finished;
  std::optional<Promise<>> wake;
  bool cancelled = false;

  void deliver(GateOutcome outcome) {
    finished.push_back(std::move(outcome));
    if (wake) wake->resolve();
  }
};

Task<> review_gate_task(std::shared_ptr<GateTasks> tasks, HostBridge& bridge, std::string bridge_session_id,
                        PlacedRecord placed, FailureSink report) {
  const Semaphore::Permit permit = co_await tasks->permits.acquire();
  if (tasks->cancelled) co_return;
  GateOutcome outcome{.record = placed.record, .result = fail(""), .index = placed.position};
  try {
    outcome.result = co_await review_single_order(bridge, bridge_session_id, placed.record, outcome.calls, report);
    if (!outcome.result && review_error_class(outcome.result.error()) == 1 && !tasks->cancelled) {
      co_await sleep_for(bridge.loop(), 1s);
      if (tasks->cancelled) co_return;
      outcome.result = co_await review_single_order(bridge, bridge_session_id, placed.record, outcome.calls, report);
    }
  } catch (...) {
    outcome.panicked = true;
  }
  if (!tasks->cancelled) tasks->deliver(std::move(outcome));
}

Task<Result<>> review_one_by_one(Review& review) {
  if (review.fallback.empty()) co_return Result<>();
  EventLoop& loop = review.live.loop();
  const auto tasks = std::make_shared<GateTasks>(loop);
  const ScopeExit cancel([&tasks] { tasks->cancelled = true; });
  for (PlacedRecord& placed : review.fallback) {
    loop.spawn(
        review_gate_task(tasks, review.bridge, review.request.bridge_session_id, std::move(placed), review.report()));
  }
  for (std::size_t left = review.fallback.size(); left > 0; --left) {
    while (tasks->finished.empty()) {
      tasks->wake.emplace(loop);
      co_await tasks->wake->wait();
    }
    GateOutcome outcome = std::move(tasks->finished.front());
    tasks->finished.pop_front();
    if (review.context_too_old()) co_return fail(errors::live_execution_context_expired);
    if (outcome.panicked) {
      review.live.reports().failure("live_review", "fallback", "task_panicked", {});
      co_return fail(errors::live_execution_reconciliation_required);
    }
    review.counters.fallback_calls += outcome.calls;
    if (!outcome.result) {
      if (review_error_class(outcome.result.error()) != 0) co_return fail(outcome.result.error());
      review.unresolved.push_back(std::move(outcome.record));
    } else {
      review.reviewed.push_back({outcome.index, std::move(outcome.record), std::move(*outcome.result)});
    }
    review.tell_progress(1, 32);
  }
  co_return Result<>();
}

Result<> set_aside_unresolved(Review& review) {
  if (review.unresolved.empty()) return {};
  const LockedStore store = TRY(review.live.store.lock());
  std::vector<std::size_t> indexes;
  for (const Record& record : review.unresolved) {
    const auto& records = store->records();
    const auto found =
        std::ranges::find_if(records, [&](const auto& stored) { return record_eq(stored.value, record); });
    const auto index = static_cast<std::size_t>(found - records.begin());
    if (found != records.end() && std::ranges::find(indexes, index) == indexes.end()) indexes.push_back(index);
  }
  std::ranges::sort(indexes);
  remove_records_with_receipts(*store, indexes, quarantine_mover(*store));
  return {};
}

}  // namespace

Task<Result<std::string>> resume_review(LiveManager& live, HostBridge& bridge, ResumeReviewRequest request,
                                        ReviewCounters& counters) {
  Review review{.live = live, .bridge = bridge, .request = request, .counters = counters};
  const std::string& bridge_session = request.bridge_session_id;
  CO_TRY(co_await read_context(review));
  CO_TRY(co_await with_bridge_session(bridge, bridge_session, [&] { return select_records(review); }));
  CO_TRY(co_await review_in_batches(review));
  CO_TRY(co_await review_one_by_one(review));
  CO_TRY(co_await with_bridge_session(bridge, bridge_session, [&] { return set_aside_unresolved(review); }));

  counters.reviewed = review.reviewed.size();
  counters.quarantined = review.foreign + review.unresolved.size();
  emit_arm_event(live, "review",
                 {{"records", counters.records},
                  {"linked", counters.linked},
                  {"unlinked", counters.unlinked},
                  {"batchCalls", counters.batch_calls},
                  {"fallbackCalls", counters.fallback_calls},
                  {"reviewed", counters.reviewed},
                  {"quarantined", counters.quarantined},
                  {"foreign", review.foreign}});

  std::ranges::sort(review.reviewed, {}, &ReviewedRecord::position);
  std::vector<ReviewedEntry> entries;
  entries.reserve(review.reviewed.size());
  for (ReviewedRecord& reviewed : review.reviewed) {
    entries.push_back({std::move(reviewed.record), std::move(reviewed.review)});
  }
  co_return co_await resume_completion(live, bridge, request, std::move(entries), counters);
}

void emit_arm_event(const LiveManager& live, std::string_view phase, Json data) {
  live.emit({{"type", "arm"}, {"phase", phase}, {"data", std::move(data)}});
}

FailureSink live_failure_sink(const LiveManager& live) {
  return [&live](LiveFailure failure) {
    live.reports().failure(failure.flow, failure.stage, failure.reason, std::move(failure.fields));
  };
}

}  // namespace quorvane
