#include "orders/review/context.h"

#include <chrono>
#include <limits>
#include <set>

#include "base/text.h"
#include "bridge/host_bridge.h"
#include "live/execution/dispatch.h"
#include "live/execution/written_time.h"

namespace quorvane {
namespace {

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::year_month_day;

constexpr std::int64_t accounting_offset_seconds = 9 * 3600;
constexpr std::size_t max_charged_tables = 60;
constexpr std::size_t max_table_id_bytes = 128;

// A check that failed: a reason is reported as an invalid context, a code is the server's own state.
struct Refusal {
  std::string_view reason;
  std::string_view code;
};

constexpr Refusal reason(std::string_view text) { return {text, {}}; }
constexpr Refusal code(std::string_view text) { return {{}, text}; }

// "%Y-%m-%d" of a real calendar day.
std::optional<year_month_day> parse_day(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const auto year = parse_integer<int>(text.substr(0, 4));
  const auto month = parse_integer<unsigned>(text.substr(5, 2));
  const auto day = parse_integer<unsigned>(text.substr(8, 2));
  const auto all_digits = [&](std::size_t from, std::size_t count) {
    return is_digits(text.substr(from, count), count);
  };
  if (!all_digits(0, 4) || !all_digits(5, 2) || !all_digits(8, 2) || !year || !month || !day) return std::nullopt;
  const year_month_day date{std::chrono::year{*year}, std::chrono::month{*month}, std::chrono::day{*day}};
  if (!date.ok()) return std::nullopt;
  return date;
}

// The calendar day of an instant at the accounting day's offset.
year_month_day accounting_date(const WrittenTime& time) {
  const std::int64_t local = time.unix_seconds + accounting_offset_seconds;
  return year_month_day{sys_days{days{local >= 0 ? local / 86'400 : (local - 86'399) / 86'400}}};
}

bool starts_accounting_day(const WrittenTime& time, std::string_view text) {
  const std::int64_t local = time.unix_seconds + accounting_offset_seconds;
  const bool has_fraction = text.find('.') != std::string_view::npos &&
                            text.find_first_of("123456789", text.find('.')) < text.find_first_of("Zz+-", 19);
  return ((local % 86'400) + 86'400) % 86'400 == 0 && time.nanoseconds == 0 && !has_fraction;
}

std::optional<Refusal> check_feed_protection(const Json& feed, std::string_view session_id) {
  const auto text = [&](std::string_view key) { return as_text(member(feed, key)); };
  const auto session = text("sessionId");
  if (!session || session->size() != 32 || *session != session_id) return reason("feed_session");
  if (member(feed, "canResumeAutomatically") != Json(false)) return reason("feed_resume");
  if (const auto time = text("serverTime"); !time || !is_rfc3339(*time)) return reason("feed_time");

  const Json& enabled = member(feed, "enabled");
  const Json& blocked = member(feed, "newExposureBlocked");
  const auto mode = text("mode");
  if (!enabled.is_boolean() || !blocked.is_boolean() || !mode) return reason("feed_mode");
  if (enabled.get<bool>()) {
    if (*mode == "settlement_only" && blocked.get<bool>()) return code(context_error::feed_protection_held);
    return reason("feed_mode");
  }
  const bool enabled_at_null = feed.is_object() && feed.contains("enabledAt") && feed.at("enabledAt").is_null();
  if (*mode != "legacy_unverified" || blocked.get<bool>() || !enabled_at_null) return reason("feed_mode");
  return std::nullopt;
}

std::optional<Refusal> check_accounting_day(const Context& context, const WrittenTime& observed) {
  const auto ends_at =
      context.accounting_day_ends_at ? WrittenTime::parse(*context.accounting_day_ends_at) : std::nullopt;
  if (!ends_at) return reason("day_end");
  const auto day = context.accounting_day ? parse_day(*context.accounting_day) : std::nullopt;
  if (!day) return reason("day");
  if (accounting_date(observed) != *day) return reason("day_observed");
  const year_month_day next{sys_days{*day} + days{1}};
  if (static_cast<int>(next.year()) > 9999) return reason("day");
  if (accounting_date(*ends_at) != next) return reason("day_end_date");
  if (!starts_accounting_day(*ends_at, *context.accounting_day_ends_at)) return reason("day_end_time");
  return std::nullopt;
}

std::optional<Refusal> check_table_ids(const Context& context) {
  const std::vector<std::string>& ids = context.charged_table_ids;
  if (context.table_count != ids.size() || ids.size() > max_charged_tables) return reason("table_count");
  if (has_invalid_table_id(ids)) return reason("table_ids");
  if (std::set<std::string_view>(ids.begin(), ids.end()).size() != ids.size()) return reason("table_ids_dup");
  return std::nullopt;
}

// The first check that fails, in the order the server's contract gives them.
std::optional<Refusal> first_refusal(const Context& context, std::string_view session_id) {
  if (context.version != 2) return reason("version");
  if (context.authority != "observation_only") return reason("authority");
  if (context.session_id != session_id) return reason("session");
  if (!is_lower_hex(session_id, 32)) return reason("session_hex");
  if (!is_lower_hex(context.account_binding, 64)) return reason("account_binding");
  if (!is_lower_hex(context.device_binding, 64)) return reason("device_binding");
  if (context.vendor_account_binding != "unknown") return reason("vendor_binding");
  const auto observed = WrittenTime::parse(context.observed_at);
  if (!observed) return reason("observed_at");
  if (auto feed = check_feed_protection(context.feed_protection, session_id)) return feed;
  if (context.state != "running" || context.source != "bridge" || !context.is_active) {
    return code(context_error::blocked);
  }
  if (context.unresolved_session_order_count != 0 || context.unresolved_account_order_count != 0) {
    return code(context_error::settling);
  }
  const Caps& caps = context.caps;
  if (caps.per_bet < 1 || caps.per_session < 0 || caps.per_day < 0 || caps.loss_limit < 0 || caps.balance_floor < 0 ||
      caps.max_tables < 1) {
    return reason("caps");
  }
  if (auto day = check_accounting_day(context, *observed)) return day;
  constexpr auto most_signed = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (context.charged_session_amount > most_signed || context.charged_day_amount > most_signed ||
      context.consecutive_rejections > std::numeric_limits<std::uint32_t>::max()) {
    return reason("amount_range");
  }
  return check_table_ids(context);
}

}  // namespace

Result<Context> context_from_value(const Json& value) { return read_json<Context>(value); }
Result<Caps> caps_from_value(const Json& value) { return read_json<Caps>(value); }

bool has_invalid_table_id(const std::vector<std::string>& ids) {
  return std::ranges::any_of(ids, [](const std::string& id) {
    return id.empty() || id.size() > max_table_id_bytes || !is_identifier(id, max_table_id_bytes);
  });
}

Result<Context> check_resume_context(Context context, std::string_view session_id, const FailureSink& report) {
  const std::optional<Refusal> refusal = first_refusal(context, session_id);
  if (!refusal) return context;
  if (!refusal->code.empty()) return fail(refusal->code);
  return fail(record_context_invalid(report, "parse_v2", refusal->reason));
}

Task<Result<Context>> read_resume_context(HostBridge& bridge, std::string bridge_session_id, std::string session_id,
                                          FailureSink report) {
  const Instant start = bridge.loop().now();
  const Json data = CO_TRY(co_await bridge_request(bridge, std::move(bridge_session_id), "live.executionResumeContext",
                                                   {{"id", session_id}}, resume_context_budget_ms));
  Result<Context> read = context_from_value(data);
  if (!read) co_return fail(record_context_invalid(report, "parse_v2", "shape"));
  Context context = CO_TRY(check_resume_context(std::move(*read), session_id, report));
  if (bridge.loop().now() - start >= std::chrono::milliseconds(resume_context_budget_ms)) {
    co_return fail(context_error::expired);
  }
  co_return context;
}

}  // namespace quorvane
