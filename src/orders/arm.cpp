#include "orders/arm.h"

#include <algorithm>
#include <cctype>

#include "base/record.h"
#include "bridge/errors.h"
#include "orders/codes.h"

namespace quorvane {
namespace {

constexpr std::size_t session_id_length = 32;

bool is_hex_digit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

std::optional<std::string> lower_session_id(const std::string& session_id) {
  if (session_id.size() != session_id_length || !std::ranges::all_of(session_id, is_hex_digit)) return std::nullopt;
  std::string lower = session_id;
  std::ranges::transform(lower, lower.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

Task<Result<Semaphore::Permit>> open_session_slot(HostBridge& bridge, const std::string& bridge_session_id) {
  if (bridge.is_shutting_down()) co_return fail(bridge_error::session_closed);
  Semaphore::Permit permit = co_await bridge.slot_lock.acquire();
  if (bridge.is_shutting_down() || !bridge.holds_open_session(bridge_session_id)) {
    co_return fail(bridge_error::session_closed);
  }
  co_return std::move(permit);
}

Task<Result<Json>> report(LiveManager& live, HostBridge& bridge, ArmArguments arguments) {
  if (!arguments.binding_id) co_return fail(errors::live_binding_required);
  const Semaphore::Permit slot = CO_TRY(co_await open_session_slot(bridge, *arguments.bridge_session_id));
  LiveState& state = live.state();
  if (state.feed_protection_held) co_return fail(errors::live_feed_protection_held);
  if (!state.arming) co_return fail(errors::live_not_armed);
  const Binding* binding = CO_TRY(match_arming(*state.arming, *arguments.session_id, *arguments.binding_id));
  if (binding->bridge != *arguments.bridge_session_id) co_return fail(errors::live_binding_mismatch);
  if (Result<> applied = apply_arm_report(*state.arming, *arguments.report, live.loop().now()); !applied) {
    if (is_arm_limit_code(applied.error())) live.drop_arming();
    co_return fail(applied.error());
  }
  co_return Json();
}

// Drops the arming in force and gives the generation the review works under, once everything that may refuse the
// call before the review has passed.
Task<Result<std::uint64_t>> clear_for_review(LiveManager& live, HostBridge& bridge,
                                             const std::string& bridge_session_id) {
  const Semaphore::Permit slot = CO_TRY(co_await open_session_slot(bridge, bridge_session_id));
  LiveState& state = live.state();
  if (state.feed_protection_held) co_return fail(errors::live_feed_protection_held);
  if (!state.vendor_open) co_return fail(errors::live_vendor_closed);
  {
    const LockedStore store = CO_TRY(lock_execution_store(live.store));
    if (store->is_blocked()) co_return fail(errors::live_execution_storage_unavailable);
  }
  live.drop_arming();
  co_return state.generation;
}

Json arm_failure(std::string_view code, std::uint64_t elapsed_ms, const ReviewCounters& counters) {
  Json data = {{"code", code},
               {"elapsedMs", elapsed_ms},
               {"settleAttempts", counters.settle_attempts},
               {"records", counters.records}};
  if (code == errors::live_execution_context_invalid) {
    if (std::optional<std::string> check = take_last_context_check()) data["check"] = std::move(*check);
  }
  return data;
}

Task<Result<Json>> arm(LiveManager& live, HostBridge& bridge, ArmArguments arguments, ResumeReviewRun review) {
  const std::optional<std::string> session_id = lower_session_id(*arguments.session_id);
  if (!session_id) co_return fail(errors::live_binding_required);
  const std::uint64_t generation = CO_TRY(co_await clear_for_review(live, bridge, *arguments.bridge_session_id));

  const Instant started_at = live.loop().now();
  ReviewCounters counters;
  ResumeReviewRequest request{.bridge_session_id = *arguments.bridge_session_id,
                              .session_id = *session_id,
                              .limits = std::move(arguments.limits),
                              .expected_generation = generation,
                              .started_at = started_at};
  const Result<std::string> reviewed = co_await review(live, bridge, std::move(request), counters);
  const Duration elapsed = live.loop().now() - started_at;
  counters.elapsed_ms = static_cast<std::uint64_t>(std::max<std::int64_t>(whole_ms(elapsed), 0));
  if (!reviewed) {
    emit_arm_event(live, "failed", arm_failure(reviewed.error(), counters.elapsed_ms, counters));
    co_return fail(reviewed.error());
  }
  co_return Json{{"bindingId", *reviewed}, {"arm", write_json(counters)}};
}

}  // namespace

Task<Result<Json>> live_arm(LiveManager& live, HostBridge& bridge, ArmArguments arguments, ResumeReviewRun review) {
  if (!arguments.enabled) {
    live.drop_arming();
    co_return Json();
  }
  if (!arguments.bridge_session_id || !arguments.session_id) co_return fail(errors::live_binding_required);
  if (arguments.report) co_return co_await report(live, bridge, std::move(arguments));
  co_return co_await arm(live, bridge, std::move(arguments), std::move(review));
}

}  // namespace quorvane
