/*
 * Turns JSON descriptions of errors into queued reports. Each entry is checked on its own, so a
 * bad one is dropped and counted without stopping the rest. The good ones pass a filter of
 * recently seen ids and are merged into the queue, and a log line sums up the outcome. Ids are
 * remembered only after the merge succeeds, so entries can be sent again after a failed write.
 * Calls from the page first pass a guard and then run as blocking work, away from the event loop.
 */
#include "reports/report_entries.h"

#include <algorithm>

#include "base/async.h"
#include "base/ids.h"
#include "base/text.h"
#include "base/version.h"
#include "platform/os_version.h"
#include "reports/failure.h"
#include "reports/host_log.h"
#include "reports/identity.h"
#include "reports/report_text.h"
#include "reports/rfc3339.h"

namespace quorvane {
namespace {

constexpr std::size_t entries_examined = 10;
// Once 256 ids are held, a new one pushes out the oldest, whose entry would then count in full if
// sent again.
constexpr std::size_t recent_keys_limit = 256;

void drop_entry(std::string_view reason) { record_failure("report_entry", "drop", reason); }

// Unix milliseconds, or an RFC 3339 text of at most 40 bytes; nothing for any other value.
std::optional<std::int64_t> parse_report_time(const Json& value) {
  if (value.is_number_integer()) {
    // Checked before the signed read, which would wrap: the largest unsigned value would become
    // -1, a valid time just before 1970.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t{INT64_MAX}) return std::nullopt;
    const std::int64_t ms = value.get<std::int64_t>();
    // Years 1 to 9999 are what the calendar text can hold.
    constexpr std::int64_t earliest_ms = -62'135'596'800'000;
    constexpr std::int64_t latest_ms = 253'402'300'799'999;
    if (ms < earliest_ms || ms > latest_ms) return std::nullopt;
    return ms;
  }
  const auto text = as_text(value);
  // The length is taken before trimming, so surrounding spaces count towards the 40 bytes.
  if (!text || text->size() > 40) return std::nullopt;
  const auto instant = parse_rfc3339(trim(*text));
  if (!instant) return std::nullopt;
  return instant->unix_ms();
}

bool is_suppression_key(std::string_view id) { return id.size() >= 8 && is_identifier(id, 64, "_-"); }

}  // namespace

std::optional<BuiltReport> report_entry_from_json(const Json& entry, std::int64_t now_unix_ms,
                                                  std::string_view os_version, const Identity& identity) {
  if (!entry.is_object()) return drop_entry("not_object"), std::nullopt;

  const auto kind_text = as_text(member(entry, "kind"));
  if (!kind_text) return drop_entry("no_kind"), std::nullopt;
  // Spaces around the kind are forgiven but letter case is not: " ui_crash " matches and
  // "UI_CRASH" does not.
  const auto kind = std::ranges::find(report_kinds, trim(*kind_text));
  if (kind == report_kinds.end()) return drop_entry("unknown_kind"), std::nullopt;

  const Json& message_value = member(entry, "message");
  std::string message;
  if (const auto text = as_text(message_value)) {
    message = clean_report_text(*text, 500);
  } else if (!message_value.is_null()) {
    return drop_entry("message_type"), std::nullopt;
  }
  // A missing, null or blank message ends up here and takes the kind as its text.
  if (message.empty()) message = *kind;

  const Json& count_value = member(entry, "count");
  std::uint32_t count = 1;
  // Built values hold small numbers as signed ones, read ones as unsigned.
  const bool positive =
      count_value.is_number_unsigned() || (count_value.is_number_integer() && count_value.get<std::int64_t>() > 0);
  // A missing or null count stays 1 and a large one is held to the maximum, but zero, negative,
  // fractional and text values drop the entry.
  if (positive && count_value.get<std::uint64_t>() > 0) {
    count = static_cast<std::uint32_t>(std::min<std::uint64_t>(count_value.get<std::uint64_t>(), report_count_max));
  } else if (!count_value.is_null()) {
    return drop_entry("count"), std::nullopt;
  }

  const Json& last_value = member(entry, "lastAt");
  // A missing time has a default, now for the last and the last for the first; a time that is
  // present but unreadable drops the entry.
  const auto last_at = last_value.is_null() ? std::optional(now_unix_ms) : parse_report_time(last_value);
  if (!last_at) return drop_entry("last_at"), std::nullopt;
  const Json& first_value = member(entry, "firstAt");
  const auto first_at = first_value.is_null() ? last_at : parse_report_time(first_value);
  if (!first_at) return drop_entry("first_at"), std::nullopt;

  Json context;
  // A context that is not an object is ignored rather than refused, and one that cleaning leaves
  // empty becomes null.
  if (const Json& given = member(entry, "context"); given.is_object()) {
    context = clean_report_context(given);
    if (context.empty()) context = Json();
  }

  BuiltReport built;
  QueuedReport& report = built.report;
  report.id = new_compact_uuid();
  report.kind = "app_error";
  report.app_version = std::string(app_version());
  report.os_version = std::string(first_characters(os_version, 64));
  report.app_error_kind = std::string(*kind);
  report.message = std::move(message);
  report.context = std::move(context);
  report.count = count;
  report.last_at = format_rfc3339(*last_at);
  // A first time later than the last is pulled back to it, so the span never runs backwards.
  report.first_at = format_rfc3339(std::min(*first_at, *last_at));
  report.last_user = identity.username;
  report.last_device_id = identity.device_id;
  // An unfit id does not drop the entry; the report just goes without suppression.
  if (const auto id = as_text(member(entry, "id")); id && is_suppression_key(*id)) built.suppression_key = *id;
  return built;
}

Result<std::uint32_t> queue_reports(ReportState& state, const Json& entries) {
  const std::int64_t now = state.clock.unix_ms();
  const std::string os_version = os_version_text();
  const Identity identity = current_identity(state);

  std::vector<BuiltReport> built;
  std::size_t dropped = 0;
  if (entries.is_array()) {
    for (std::size_t i = 0; i < std::min(entries.size(), entries_examined); ++i) {
      if (auto report = report_entry_from_json(entries[i], now, os_version, identity))
        built.push_back(std::move(*report));
    }
    // Entries past the tenth count as dropped too: of 12 given with 9 built, 3 are dropped.
    dropped = entries.size() - built.size();
  } else if (!entries.is_null()) {
    dropped = 1;
  }
  if (built.empty() && dropped == 0) return 0;

  // Held from the lookup until the ids are stored, across the queue write. Otherwise two calls
  // with the same id could both pass the filter and count twice.
  std::unique_lock keys_lock(state.recent_keys_mutex);
  auto& recent = state.recent_report_keys;
  std::vector<QueuedReport> merged;
  std::vector<std::pair<std::optional<std::string>, std::uint32_t>> remembered;
  std::uint32_t suppressed = 0;
  for (BuiltReport& report : built) {
    const std::uint32_t full_count = report.report.count;
    if (report.suppression_key) {
      const auto earlier =
          std::ranges::find(recent, *report.suppression_key, &std::pair<std::string, std::uint32_t>::first);
      if (earlier != recent.end()) {
        // An entry's count is a running total for its id. After a 3, another 3 adds nothing, while
        // a 5 goes on with the 2 that are new.
        if (earlier->second >= full_count) {
          ++suppressed;
          continue;
        }
        report.report.count = full_count - earlier->second;
      }
    }
    // Both lists grow together, so index i means the same report here, in the merged list and in
    // the outcome's flags. The full count is kept, not the difference, for the next comparison.
    remembered.emplace_back(report.suppression_key, full_count);
    merged.push_back(std::move(report.report));
  }

  MergeOutcome outcome;
  if (!merged.empty()) {
    auto result = merge_into_queue(state, std::move(merged), now);
    if (!result) {
      keys_lock.unlock();
      LogFields fields = {{"accepted", "0"}, {"dropped", std::to_string(dropped)}, {"queued", "write_failed"}};
      for (LogField& field : io_error_log_fields(result.error())) fields.push_back(std::move(field));
      write_host_log(state, "offline_queued", std::move(fields));
      return fail(queue_unavailable);
    }
    outcome = std::move(*result);
  }
  for (std::size_t i = 0; i < remembered.size(); ++i) {
    const auto& [key, full_count] = remembered[i];
    // A report the queue did not take, such as one that is too old, must not suppress a later one.
    if (!key || !outcome.queued[i]) continue;
    // Removing the old pair first keeps the list in order of last use and stops a known id from
    // pushing out another.
    std::erase_if(recent, [&](const auto& pair) { return pair.first == *key; });
    if (recent.size() >= recent_keys_limit) recent.pop_front();
    recent.emplace_back(*key, full_count);
  }
  keys_lock.unlock();

  // Suppressed entries count as accepted, because their occurrences were queued earlier.
  const auto accepted = static_cast<std::uint32_t>(std::ranges::count(outcome.queued, true)) + suppressed;
  // When all that was built was suppressed, no merge ran and the queue length is unknown, hence
  // "-".
  const std::string queued = outcome.queued.empty() && suppressed > 0 ? "-" : std::to_string(outcome.queue_length);
  write_host_log(state, "offline_queued",
                 {{"accepted", std::to_string(accepted)}, {"dropped", std::to_string(dropped)}, {"queued", queued}});
  return accepted;
}

namespace {

// The call and the state are held by value because the coroutine outlives the function that spawns
// it; the loop is only referenced and must outlive the task.
Task<> report_offline(CommandCall call, EventLoop& loop, std::shared_ptr<ReportState> state) {
  Json entries = member(call.arguments(), "entries");
  Result<std::uint32_t> accepted = fail(queue_unavailable);
  try {
    accepted =
        co_await run_blocking(loop, [state, entries = std::move(entries)] { return queue_reports(*state, entries); });
  } catch (...) {
    // An exception from the blocking work becomes an ordinary error, so the call still gets its
    // reply.
    accepted = fail(queue_unavailable);
  }
  if (accepted) {
    call.reply(Json(*accepted));
  } else {
    call.reply(fail(accepted.error()));
  }
}

}  // namespace

void desktop_report_offline(CommandCall& call, EventLoop& loop, std::shared_ptr<ReportState> state,
                            const CallGuard& require_main_window) {
  if (auto allowed = require_main_window(call); !allowed) return call.reply(fail(allowed.error()));
  loop.spawn(report_offline(std::move(call), loop, std::move(state)));
}

}  // namespace quorvane
