#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/json.h"
#include "base/record.h"
#include "base/result.h"
#include "base/task.h"
#include "live/execution/failure.h"

// The server's execution context of one live session: whether it holds new exposure back, whether orders are still
// being settled, its caps, what it has charged and when its accounting day ends. The resume review reads it before it
// reviews the stored orders and again before it arms.
namespace quorvane {

class HostBridge;

namespace context_error {
inline constexpr std::string_view blocked = "live_execution_context_blocked";
inline constexpr std::string_view settling = "live_execution_orders_settling";
inline constexpr std::string_view expired = "live_execution_context_expired";
inline constexpr std::string_view feed_protection_held = "live_feed_protection_held";
}  // namespace context_error

struct Caps {
  std::int64_t per_bet = 0;
  std::int64_t per_session = 0;
  std::int64_t per_day = 0;
  std::uint64_t max_tables = 0;
  std::int64_t loss_limit = 0;
  std::int64_t balance_floor = 0;

  static constexpr auto unknown_keys = UnknownKeys::refuse;
  static constexpr auto fields() {
    return std::tuple{field("perBet", &Caps::per_bet),       field("perSession", &Caps::per_session),
                      field("perDay", &Caps::per_day),       field("maxTables", &Caps::max_tables),
                      field("lossLimit", &Caps::loss_limit), field("balanceFloor", &Caps::balance_floor)};
  }
  bool operator==(const Caps&) const = default;
};

struct Context {
  std::uint32_t version = 0;
  std::string authority;
  std::string session_id;
  std::string account_binding;
  std::string device_binding;
  std::string vendor_account_binding;
  std::string state;
  std::string source;
  bool is_active = false;
  // Kept as received; its members are read by the checks.
  Json feed_protection;
  std::uint64_t unresolved_session_order_count = 0;
  std::uint64_t unresolved_account_order_count = 0;
  std::uint64_t charged_session_amount = 0;
  std::uint64_t charged_day_amount = 0;
  std::uint64_t table_count = 0;
  Caps caps;
  std::uint64_t consecutive_rejections = 0;
  std::string observed_at;
  std::vector<std::string> charged_table_ids;
  std::optional<std::string> accounting_day;
  std::optional<std::string> accounting_day_ends_at;

  static constexpr auto unknown_keys = UnknownKeys::refuse;
  static constexpr auto fields() {
    return std::tuple{field("version", &Context::version),
                      field("authority", &Context::authority),
                      field("sessionId", &Context::session_id),
                      field("accountBinding", &Context::account_binding),
                      field("deviceBinding", &Context::device_binding),
                      field("vendorAccountBinding", &Context::vendor_account_binding),
                      field("state", &Context::state),
                      field("source", &Context::source),
                      field("isActive", &Context::is_active),
                      field("feedProtection", &Context::feed_protection),
                      field("unresolvedSessionOrderCount", &Context::unresolved_session_order_count),
                      field("unresolvedAccountOrderCount", &Context::unresolved_account_order_count),
                      field("chargedSessionAmount", &Context::charged_session_amount),
                      field("chargedDayAmount", &Context::charged_day_amount),
                      field("tableCount", &Context::table_count),
                      field("caps", &Context::caps),
                      field("consecutiveRejections", &Context::consecutive_rejections),
                      field("observedAt", &Context::observed_at),
                      field("chargedTableIds", &Context::charged_table_ids, Presence::defaulted),
                      field("accountingDay", &Context::accounting_day),
                      field("accountingDayEndsAt", &Context::accounting_day_ends_at)};
  }
  bool operator==(const Context&) const = default;
};

// The whole value as a context, or a refusal whose text nobody shows.
Result<Context> context_from_value(const Json& value);
Result<Caps> caps_from_value(const Json& value);

// Whether some id is empty, longer than 128 bytes or holds a byte other than A-Z, a-z, 0-9, '-' and '_'.
bool has_invalid_table_id(const std::vector<std::string>& ids);

inline constexpr std::int64_t resume_context_budget_ms = 12'000;

// Holds a read context to the resume review's checks, in their order. A failed check with a reason is reported as
// "live_context" / "parse_v2" and answers "live_execution_context_invalid"; the server's own states answer
// `context_error::feed_protection_held`, `blocked` or `settling` without a report.
Result<Context> check_resume_context(Context context, std::string_view session_id, const FailureSink& report);

// Asks the connection host for the context of the session `session_id` (32 lower-case hexadecimal digits) on the
// bridge session `bridge_session_id`, reads it strictly and checks it. A bridge failure is answered with its own code
// and reports nothing; a context that passes but took 12 s or more from the call answers `context_error::expired`.
Task<Result<Context>> read_resume_context(HostBridge& bridge, std::string bridge_session_id, std::string session_id,
                                          FailureSink report);

}  // namespace quorvane
