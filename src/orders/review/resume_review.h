#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "base/clock.h"
#include "base/json.h"
#include "base/record.h"
#include "base/result.h"
#include "base/task.h"
#include "live/execution/failure.h"
#include "orders/review/arming_from_context.h"

// The review of the unsettled orders of the execution store that `live_arm` runs before it arms: it reads the server's
// context (waiting a while for the server to settle), sets aside the orders of another account or device, asks the
// server about the rest in batches and one by one, sets aside what the server leaves unresolved, and ends by
// installing the new arming.
namespace quorvane {

class HostBridge;
class LiveManager;

// What one review did, as `live_arm` answers it under `arm`. The review writes it as it goes, so after a failure it
// holds what was reached; `elapsedMs` is the caller's.
struct ReviewCounters {
  std::uint64_t settle_wait_ms = 0;
  std::uint32_t settle_attempts = 0;
  std::uint64_t records = 0;
  std::uint64_t linked = 0;
  std::uint64_t unlinked = 0;
  std::uint32_t batch_calls = 0;
  std::uint32_t fallback_calls = 0;
  std::uint64_t reviewed = 0;
  std::uint64_t quarantined = 0;
  std::uint64_t archived = 0;
  std::uint64_t elapsed_ms = 0;

  static constexpr auto fields() {
    using C = ReviewCounters;
    return std::tuple{field("settleWaitMs", &C::settle_wait_ms),
                      field("settleAttempts", &C::settle_attempts),
                      field("records", &C::records),
                      field("linked", &C::linked),
                      field("unlinked", &C::unlinked),
                      field("batchCalls", &C::batch_calls),
                      field("fallbackCalls", &C::fallback_calls),
                      field("reviewed", &C::reviewed),
                      field("quarantined", &C::quarantined),
                      field("archived", &C::archived),
                      field("elapsedMs", &C::elapsed_ms)};
  }
  bool operator==(const ReviewCounters&) const = default;
};

// What `live_arm` hands the review.
struct ResumeReviewRequest {
  // The bridge session in which live play is armed.
  std::string bridge_session_id;
  // 32 lower-case hexadecimal digits.
  std::string session_id;
  ArmingLimits limits;
  // The execution generation that `live_arm` set as it dropped the previous arming; the review installs nothing once
  // the generation has moved on from it.
  std::uint64_t expected_generation = 0;
  // Taken by `live_arm` just before the review; the settle wait counts from it.
  Instant started_at{};
};

namespace resume_limits {
// The settle wait before the server review may take this long in all.
inline constexpr Duration settle_budget = 40s;
// The server review must end within this of the context read.
inline constexpr Duration context_life = 300s;
inline constexpr std::size_t batch_size = 256;
inline constexpr std::int64_t batch_budget_ms = 10'000;
inline constexpr std::size_t parallel_reviews = 8;
}  // namespace resume_limits

// Reviews the unsettled orders and installs the new arming; gives its binding id, or an error code. Sends the arm
// phases "settle_wait", "review_progress" and "review" on the live channel as it goes. Holds no lock across a wait.
Task<Result<std::string>> resume_review(LiveManager& live, HostBridge& bridge, ResumeReviewRequest request,
                                        ReviewCounters& counters);

// {"type": "arm", "phase": phase, "data": data} on the live channel, when the interface listens.
void emit_arm_event(const LiveManager& live, std::string_view phase, Json data);

// The live session's failure events, as the store's services take them.
FailureSink live_failure_sink(const LiveManager& live);

}  // namespace quorvane
