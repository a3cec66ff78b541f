#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>

#include "base/json.h"
#include "base/record.h"
#include "base/task.h"
#include "live/execution/verdicts.h"
#include "reports/failure.h"

// The background review of the unsettled orders of the arming in force, at most one at a time and one per 300 s while
// orders are sent: reviewed orders get a resume receipt, contradicted ones go into quarantine, settled ones into the
// archive.
namespace quorvane {

class HostBridge;
class LiveManager;

// The data of the arm phase "tidy".
struct TidySummary {
  std::uint64_t records = 0;
  std::uint64_t reviewed = 0;
  std::uint64_t quarantined = 0;
  std::uint64_t archived = 0;
  // The records of the chunks that got no reply, and those a reply did not answer.
  std::uint64_t left = 0;
  std::uint32_t batch_calls = 0;
  std::uint64_t elapsed_ms = 0;

  static constexpr auto fields() {
    using S = TidySummary;
    return std::tuple{
        field("records", &S::records),     field("reviewed", &S::reviewed), field("quarantined", &S::quarantined),
        field("archived", &S::archived),   field("left", &S::left),         field("batchCalls", &S::batch_calls),
        field("elapsedMs", &S::elapsed_ms)};
  }
  bool operator==(const TidySummary&) const = default;
};

namespace batch_limits {
inline constexpr std::size_t snapshot_records = 1'024;
inline constexpr std::size_t chunk_records = 64;
// A record that this process wrote less than this ago is not asked about yet.
inline constexpr Duration min_record_age = 600s;
inline constexpr std::int64_t request_budget_ms = 10'000;
}  // namespace batch_limits

// The parameters of `live.orderResumeReviewBatch` for records of the binding session `session`: the server's ids of
// the linked ones and the client's of the others, each in the order given.
Json resume_review_batch_params(const std::string& session, std::span<const PlacedRecord> records);

// One run on the bridge session `bridge_session_id`. Gives the summary, or nothing after a failure, which it has
// reported through `live_tidy`.
Task<std::optional<TidySummary>> batch_review(LiveManager& live, HostBridge& bridge, std::string bridge_session_id);

// Runs `batch_review`, then marks the throttle idle however the run ended and, with a summary, sends the arm phase
// "tidy". Nobody waits for it.
Task<> batch_review_task(std::shared_ptr<LiveManager> live, std::shared_ptr<HostBridge> bridge,
                         std::string bridge_session_id);

// The batch review's failure report: "live_not_armed" and "live_execution_changed" are dropped, any other code is
// recorded as "live_tidy" with the stage, the code as the reason and the fields.
void live_tidy(const LiveManager& live, std::string_view stage, std::string_view code, FailureFields fields = {});

}  // namespace quorvane
