#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "base/clock.h"
#include "base/record.h"
#include "base/result.h"
#include "live/live_state.h"
#include "orders/review/context.h"

// The arming that the resume review installs at its end, built from the operator's limits, the server's context and
// the identities of the session.
namespace quorvane {

// The operator's limits as `live_arm` takes them; each may be absent or null. Other keys of the call are ignored.
struct ArmingLimits {
  std::optional<std::int64_t> per_bet;
  std::optional<std::int64_t> per_session;
  std::optional<std::uint64_t> max_tables;
  std::optional<std::int64_t> balance;
  std::optional<std::int64_t> loss_limit;
  std::optional<std::int64_t> balance_floor;
  std::optional<std::int64_t> max_round_exposure;
  std::optional<std::int64_t> real_profit;
  std::optional<std::string> uid;
  std::optional<std::uint32_t> reject_streak;

  static constexpr auto fields() {
    return std::tuple{field("perBet", &ArmingLimits::per_bet),
                      field("perSession", &ArmingLimits::per_session),
                      field("maxTables", &ArmingLimits::max_tables),
                      field("balance", &ArmingLimits::balance),
                      field("lossLimit", &ArmingLimits::loss_limit),
                      field("balanceFloor", &ArmingLimits::balance_floor),
                      field("maxRoundExposure", &ArmingLimits::max_round_exposure),
                      field("realProfit", &ArmingLimits::real_profit),
                      field("uid", &ArmingLimits::uid),
                      field("rejectStreak", &ArmingLimits::reject_streak)};
  }
  bool operator==(const ArmingLimits&) const = default;
};

namespace arming_limits {
inline constexpr std::int64_t default_per_bet = 1'000;
inline constexpr std::uint64_t default_max_tables = 3;
inline constexpr std::uint32_t default_reject_streak = 3;
inline constexpr std::int64_t min_per_bet = 1'000;
inline constexpr std::int64_t max_per_bet = 100'000'000;
inline constexpr std::uint64_t most_tables = 60;
inline constexpr std::int64_t max_amount = 1'000'000'000;
inline constexpr std::uint32_t most_reject_streak = 10;
// The arming's accounting day ends this much before the server's.
inline constexpr Duration day_end_margin = 12s;
}  // namespace arming_limits

// Merges the operator's limits with the server's caps and builds a new arming, its accounting day ending at `now`
// plus the time from the context's observation to the end of its day, less 12 s. The binding takes `origin`, the
// context's identities, `bridge_session_id`, a new binding id and `epoch`; the arming's own generation is set by
// whoever installs it. The effective limits are written back into `limits`.
//
// Fails with "live_invalid_order" for a limit or uid out of range after merging, "live_cap_tables" when the server
// has charged more tables than the arming may hold, "live_execution_context_invalid" when the observation or the day
// end does not read or the day ends before the observation, and "live_execution_context_expired" when it ends 12 s or
// less after it.
Result<Arming> arm_from_context(const Context& context, const std::string& origin, const std::string& bridge_session_id,
                                std::uint64_t epoch, ArmingLimits& limits, Instant now);

}  // namespace quorvane
