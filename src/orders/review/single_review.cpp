#include "orders/review/single_review.h"

#include "bridge/host_bridge.h"
#include "live/execution/codes.h"
#include "live/execution/verdicts.h"
#include "live/live_manager.h"
#include "orders/review/batch_review.h"

namespace quorvane {

Task<Result<Json>> review_single_order(HostBridge& bridge, std::string bridge_session_id, Record record,
                                       std::uint32_t& calls, FailureSink report) {
  Json payload;
  if (!record.server_order_id) {
    ++calls;
    const Json found = CO_TRY(co_await bridge_request(bridge, bridge_session_id, "live.orderReconciliationByClient",
                                                      {{"id", record.binding.session}, {"orderId", record.order_id}},
                                                      single_review_budget_ms));
    Result<Json> linked = link_unlinked_record(record, found);
    if (!linked) {
      LiveFailure failure{.flow = "live_review", .stage = "single", .reason = "resolve_failed"};
      failure.fields.emplace_back("code", linked.error());
      if (const Json& order = member(found, "order"); order.is_object()) {
        failure.fields.emplace_back("amount", member(order, "amount"));
        failure.fields.emplace_back("ackedAmount", member(order, "ackedAmount"));
      }
      if (report) report(std::move(failure));
      co_return fail(errors::live_execution_reconciliation_required);
    }
    payload = std::move(*linked);
  } else {
    payload = CO_TRY(resume_review_params(record));
  }
  ++calls;
  Json review = CO_TRY(co_await bridge_request(bridge, std::move(bridge_session_id), "live.orderResumeReview", payload,
                                               single_review_budget_ms));
  // A missing order or id is null and never matches.
  if (member(member(review, "order"), "id") != payload.at("orderId")) {
    co_return fail(errors::live_execution_reconciliation_required);
  }
  co_return review;
}

void maybe_start_batch_review(const std::shared_ptr<LiveManager>& live, const std::shared_ptr<HostBridge>& bridge,
                              std::string bridge_session_id) {
  const Instant now = live->loop().now();
  ReviewThrottle& throttle = live->review;
  if (throttle.is_running) return;
  if (throttle.last_start && (now < *throttle.last_start ||
                              whole_seconds(now - *throttle.last_start) < whole_seconds(batch_review_interval))) {
    return;
  }
  throttle.is_running = true;
  throttle.last_start = now;
  live->loop().spawn(batch_review_task(live, bridge, std::move(bridge_session_id)));
}

}  // namespace quorvane
