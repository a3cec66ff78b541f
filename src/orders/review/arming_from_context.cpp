#include "orders/review/arming_from_context.h"

#include <algorithm>
#include <limits>

#include "base/ids.h"
#include "base/text.h"
#include "live/execution/written_time.h"
#include "orders/codes.h"

namespace quorvane {
namespace {

using namespace arming_limits;

// The operator's cap unless it is absent or 0, lowered to the server's where that is a cap and smaller; else the
// server's.
std::int64_t nonzero_minimum(std::optional<std::int64_t> operator_cap, std::int64_t server_cap) {
  if (!operator_cap || *operator_cap == 0) return server_cap;
  if (server_cap != 0 && server_cap < *operator_cap) return server_cap;
  return *operator_cap;
}

bool within(std::int64_t value, std::int64_t low, std::int64_t high) { return value >= low && value <= high; }

bool is_vendor_uid(std::string_view uid) { return is_identifier(uid, 64, "-.@_"); }

// The limits as the arming takes them, or nothing when one is out of range.
std::optional<ArmingLimits> effective_limits(const ArmingLimits& given, const Caps& caps) {
  ArmingLimits merged = given;
  merged.per_bet = std::min(caps.per_bet, given.per_bet.value_or(default_per_bet));
  merged.per_session = nonzero_minimum(given.per_session, caps.per_session);
  merged.max_tables = std::min(caps.max_tables, given.max_tables.value_or(default_max_tables));
  merged.loss_limit = nonzero_minimum(given.loss_limit, caps.loss_limit);
  merged.balance_floor = std::max(given.balance_floor.value_or(0), caps.balance_floor);
  merged.reject_streak = given.reject_streak.value_or(default_reject_streak);

  const std::int64_t per_bet = *merged.per_bet;
  const bool fits =
      within(per_bet, min_per_bet, max_per_bet) &&
      (*merged.per_session == 0 || within(*merged.per_session, per_bet, max_amount)) && *merged.max_tables >= 1 &&
      *merged.max_tables <= most_tables && within(*merged.loss_limit, 0, max_amount) &&
      within(*merged.balance_floor, 0, max_amount) && (!given.balance || within(*given.balance, 0, max_amount)) &&
      (!given.max_round_exposure || within(*given.max_round_exposure, 0, max_amount)) &&
      (!given.real_profit || within(*given.real_profit, -max_amount, max_amount)) && *merged.reject_streak >= 1 &&
      *merged.reject_streak <= most_reject_streak && (!given.uid || is_vendor_uid(*given.uid));
  if (!fits) return std::nullopt;

  const std::int64_t floor_exposure = per_bet * static_cast<std::int64_t>(*merged.max_tables);
  const std::int64_t asked = given.max_round_exposure.value_or(0);
  merged.max_round_exposure = asked > 0 && asked >= floor_exposure ? asked : floor_exposure;
  return merged;
}

// How long the server's accounting day runs on after its observation.
Result<Duration> time_to_day_end(const Context& context) {
  const auto observed = WrittenTime::parse(context.observed_at);
  const auto ends = context.accounting_day_ends_at ? WrittenTime::parse(*context.accounting_day_ends_at) : std::nullopt;
  if (!observed || !ends) return fail(errors::live_execution_context_invalid);
  const TimeSpan left = time_between(*observed, *ends);
  if (left < TimeSpan{}) return fail(errors::live_execution_context_invalid);
  if (left <= TimeSpan{.seconds = whole_seconds(day_end_margin)}) return fail(errors::live_execution_context_expired);
  return std::chrono::duration_cast<Duration>(std::chrono::seconds(left.seconds) +
                                              std::chrono::nanoseconds(left.nanoseconds));
}

}  // namespace

Result<Arming> arm_from_context(const Context& context, const std::string& origin, const std::string& bridge_session_id,
                                std::uint64_t epoch, ArmingLimits& limits, Instant now) {
  const std::optional<ArmingLimits> merged = effective_limits(limits, context.caps);
  if (!merged) return fail(errors::live_invalid_order);
  if (context.charged_table_ids.size() > *merged->max_tables) return fail(errors::live_cap_tables);
  const Duration day_left = TRY(time_to_day_end(context));
  constexpr auto most_signed = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (context.charged_session_amount > most_signed || context.charged_day_amount > most_signed ||
      context.consecutive_rejections > std::numeric_limits<std::uint32_t>::max()) {
    return fail(errors::live_execution_context_invalid);
  }
  limits = *merged;

  Arming arming;
  if (limits.balance && *limits.balance > 0) arming.balance = limits.balance;
  arming.binding = Binding{.origin = origin,
                           .account = context.account_binding,
                           .device = context.device_binding,
                           .session = context.session_id,
                           .bridge = bridge_session_id,
                           .execution = new_uuid(),
                           .epoch = epoch};
  arming.uid = limits.uid;
  arming.armed_at = now;
  arming.last_activity = now;
  arming.day_end = now + day_left - day_end_margin;
  for (const std::string& table : context.charged_table_ids) arming.open_orders[table] = 1;
  arming.per_bet = *limits.per_bet;
  arming.per_session = *limits.per_session;
  arming.max_tables = *limits.max_tables;
  arming.max_round_exposure = *limits.max_round_exposure;
  arming.loss_limit = *limits.loss_limit;
  arming.balance_floor = *limits.balance_floor;
  arming.realized_profit = limits.real_profit.value_or(0);
  arming.session_charged = static_cast<std::int64_t>(context.charged_session_amount);
  arming.day_charged = static_cast<std::int64_t>(context.charged_day_amount);
  arming.per_day = context.caps.per_day;
  arming.reject_streak = *limits.reject_streak;
  arming.consecutive_rejects = static_cast<std::uint32_t>(context.consecutive_rejections);
  return arming;
}

}  // namespace quorvane
