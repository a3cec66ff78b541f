/*
 * Uploads queued reports from a background thread and settles them in the queue file according to
 * the server's answer. Each cycle copies the queue under the lock, releases it, then builds,
 * shortens and sends one body at a time. An accepted or rejected report is settled by reading the
 * queue again, since new repeats may have merged into its entry during the upload. Other outcomes
 * leave the entry in place and end the cycle. SenderPacing carries the attempt window and the
 * pause from one cycle to the next.
 */
#include "reports/report_sender.h"

#include <algorithm>

#include "base/ids.h"
#include "base/text.h"
#include "platform/threads.h"
#include "reports/failure.h"
#include "reports/host_log.h"
#include "reports/identity.h"
#include "reports/install_id.h"
#include "reports/report_text.h"

namespace quorvane {
namespace {

// Matches the queue's limit of 20 entries, so a full queue fits into one cycle when no earlier
// attempts remain in the window.
constexpr std::size_t attempts_per_minute = 20;
constexpr auto attempt_window = 60s;
constexpr std::size_t reply_limit = 4096;
constexpr std::uint64_t pause_least_s = 60;
constexpr std::uint64_t pause_most_s = 3600;
constexpr std::uint64_t pause_without_hint_s = 600;
constexpr auto first_cycle_after = 10s;
constexpr auto cycle_period = 60s;

// A missing value becomes JSON null, so the key stays in the body.
Json optional_text(const std::optional<std::string>& value) { return value ? Json(*value) : Json(); }

Json cleaned_identity_value(const std::optional<std::string>& value) {
  if (!value) return Json();
  return optional_text(clean_context_value(Json(*value)));
}

// Stricter than the queue, which takes any non-empty id of up to 64 bytes. A short id such as "a1"
// is sent as null.
bool is_report_id(std::string_view id) { return id.size() >= 8 && is_identifier(id, 64, "_-"); }

bool is_exit_hex(const std::optional<std::string>& hex) {
  // Requires "0x" and eight hex digits: 0xC0000005 passes, 0x5 does not and is sent as null.
  if (!hex || hex->size() != 10 || !hex->starts_with("0x")) return false;
  return std::all_of(hex->begin() + 2, hex->end(), [](char c) {
    return is_ascii_digit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

Json* find_member(Json& body, std::string_view key) {
  const auto found = body.find(key);
  return found == body.end() ? nullptr : &*found;
}

// Applies the first rule that shortens the body; false when none applies.
bool shorten(Json& body) {
  // The log tail gives way first, losing its line at the front, and later rules apply once it is
  // empty. Each successful call removes something, which is what lets the loop in
  // capped_report_body end.
  if (Json* tail = find_member(body, "logTail"); tail && tail->is_array() && !tail->empty()) {
    tail->erase(tail->begin());
    return true;
  }
  // Lines go from the end, and the first one is kept.
  if (Json* audit = find_member(body, "fileAudit"); audit && audit->is_array() && audit->size() >= 2) {
    audit->erase(audit->end() - 1);
    return true;
  }
  if (Json* tail = find_member(body, "stderrTail"); tail && tail->is_array() && !tail->empty()) {
    tail->erase(tail->begin());
    return true;
  }
  if (Json* context = find_member(body, "context"); context && context->is_object() && !context->empty()) {
    // Removes the last member in the object's own order.
    context->erase(std::prev(context->end()));
    return true;
  }
  for (const char* key : {"message", "stderrFirstLine"}) {
    Json* member_value = find_member(body, key);
    const auto text = member_value ? as_text(*member_value) : std::nullopt;
    // Texts are halved down to 16 characters or fewer: 500 goes to 250, 125, 62, 31 and 15. The
    // message is used up before stderrFirstLine is touched.
    if (!text || count_characters(*text) < 17) continue;
    *member_value = std::string(first_characters(*text, count_characters(*text) / 2));
    return true;
  }
  return false;
}

// Logs that a report stays queued, but just when the reason differs from the last one logged, so a
// server that stays unreachable does not add a line per cycle. The queue itself is not changed.
void keep(ReportState& state, const std::string& reason, const QueuedReport& report) {
  {
    const std::scoped_lock lock(state.last_kept_mutex);
    if (state.last_kept_reason == reason) return;
    state.last_kept_reason = reason;
  }
  write_host_log(state, "report_kept", {{"status", reason}, {"kind", report_kind_label(report)}});
}

// Removes the sent entry, or keeps what gathered on it while the upload ran. The remaining count, or "-".
std::string settle_sent(ReportState& state, const QueuedReport& sent) {
  // The upload ran without the lock, so the queue is read afresh and the entry looked up by id
  // instead of relying on the earlier copy.
  auto lock = queue_file_lock(state);
  if (!lock) return "-";
  auto queue = read_queue_file(state, state.clock.unix_ms());
  if (!queue) return "-";
  const auto entry = std::ranges::find(*queue, sent.id, &QueuedReport::id);
  // The entry may have been trimmed or aged out in the meantime, which leaves nothing to settle.
  if (entry == queue->end()) return std::to_string(queue->size());
  if (entry->count <= sent.count && entry->last_at == sent.last_at) {
    queue->erase(entry);
  } else {
    // Only the occurrences added since the upload remain: 3 sent and 5 now leaves 2. A count held
    // at the cap can show no growth although last_at moved, so at least 1 is kept.
    entry->count = std::max<std::uint32_t>(entry->count > sent.count ? entry->count - sent.count : 0, 1);
    entry->first_at = sent.last_at;
    // The remainder is a separate report from here on, so its next upload does not reuse the id
    // already sent.
    entry->id = new_compact_uuid();
  }
  if (!write_queue_file(state, *queue)) return "-";
  return std::to_string(queue->size());
}

// Gives false when the outcome ends the cycle.
bool record_outcome(ReportState& state, SenderPacing& pacing, const QueuedReport& report,
                    const Result<HttpReply, HttpFailure>& outcome) {
  if (!outcome) {
    keep(state, std::string(http_failure_text(outcome.error())), report);
    return false;
  }
  const std::uint16_t status = outcome->status;
  const bool sent = status >= 200 && status <= 299;
  // These statuses refuse the report itself, so it is settled like a sent one; keeping it would
  // put the same refused body first in line again.
  const bool rejected = status == 400 || status == 413 || status == 415 || status == 422;
  // The requested wait is held between 60 and 3600 seconds: 5 becomes 60 and 7200 becomes 3600.
  // Without a hint the pause is 600 seconds.
  if (status == 429) {
    const std::uint64_t pause_s = outcome->retry_after_s
                                      ? std::clamp(*outcome->retry_after_s, pause_least_s, pause_most_s)
                                      : pause_without_hint_s;
    pacing.paused_until = state.clock.now() + std::chrono::seconds(pause_s);
    write_host_log(state, "report_paused", {{"waitSec", std::to_string(pause_s)}});
    keep(state, "429", report);
    return false;
  }
  // Other statuses, such as 500, keep the report for a later cycle.
  if (!sent && !rejected) {
    keep(state, std::to_string(status), report);
    return false;
  }
  const std::string left = settle_sent(state, report);
  {
    const std::scoped_lock lock(state.last_kept_mutex);
    // Forgets the last reason, so the next failure is logged even if it equals the one before this
    // success.
    state.last_kept_reason.reset();
  }
  LogFields fields = {{"status", std::to_string(status)},
                      {"kind", report_kind_label(report)},
                      {"count", std::to_string(report.count)},
                      {"left", left}};
  if (rejected) {
    const std::string reply = encode_utf8(decode_utf8(outcome->body));
    // Inner double quotes become apostrophes because the value is itself wrapped in double quotes.
    fields.push_back({"body", "\"" + replace_all(clean_report_text(reply, 120), "\"", "'") + "\""});
  }
  write_host_log(state, sent ? "report_sent" : "report_rejected", std::move(fields));
  return true;
}

// Counts the attempt, unless 20 were made in the last minute.
bool may_attempt(SenderPacing& pacing, Instant now) {
  // Attempts are stored in time order, so checking the front is enough. Testing now against it
  // first keeps the difference from being negative.
  while (!pacing.attempts.empty() && now >= pacing.attempts.front() &&
         now - pacing.attempts.front() >= attempt_window) {
    pacing.attempts.pop_front();
  }
  // A refused attempt is not recorded, so asking again does not lengthen the wait. With 20
  // attempts at second 0, one at second 59 is refused and one at second 60 goes through.
  if (pacing.attempts.size() >= attempts_per_minute) return false;
  pacing.attempts.push_back(now);
  return true;
}

void send_loop(const std::weak_ptr<ReportState>& weak_state, Clock& clock) {
  SenderPacing pacing;
  const HttpSend send = [](const Url& base, std::string body) {
    return http_request(base, "POST", host_reports_path, std::move(body), reply_limit);
  };
  clock.block_for(first_cycle_after);
  while (true) {
    // The state is held just for the duration of one cycle and released before the wait, so this
    // thread does not keep it alive. Once its owners are gone, the next wake-up ends the loop.
    if (const std::shared_ptr<ReportState> state = weak_state.lock()) {
      run_report_cycle(*state, pacing, send);
    } else {
      return;
    }
    clock.block_for(cycle_period);
  }
}

}  // namespace

Json build_report_body(std::string_view install_id, const QueuedReport& report, const Identity& identity,
                       std::int64_t now_unix_ms) {
  const bool app_error = report.kind == "app_error";
  Json body = Json::object();
  body["installId"] = install_id;
  body["reportId"] = is_report_id(report.id) ? Json(report.id) : Json();
  body["appVersion"] = std::string(first_characters(report.app_version, 32));
  body["osVersion"] = std::string(first_characters(report.os_version, 64));
  body["kind"] = report.kind;
  body["at"] = report.last_at;
  body["count"] = std::clamp<std::uint32_t>(report.count, 1, report_count_max);
  body["firstAt"] = report.first_at;
  body["lastAt"] = report.last_at;
  body["sentAt"] = format_rfc3339(now_unix_ms);
  // If the report names either a user or a device, both values come from the report, and the
  // missing one is null. Filling the gap from the current identity could pair a user with the
  // wrong device.
  const bool own_identity = report.last_user || report.last_device_id;
  body["lastUser"] = cleaned_identity_value(own_identity ? report.last_user : identity.username);
  body["lastDeviceId"] = cleaned_identity_value(own_identity ? report.last_device_id : identity.device_id);
  // App errors carry the exit members as nulls and empty lists and get no logTail. Exit reports,
  // built below, carry no appErrorKind, message or context.
  if (app_error) {
    for (const char* key : {"exitCode", "exitHex", "sinceSpawnMs", "missingFile", "stderrFirstLine", "retries"}) {
      body[key] = Json();
    }
    body["stderrTail"] = Json::array();
    body["fileAudit"] = Json::array();
    body["appErrorKind"] = optional_text(report.app_error_kind);
    body["message"] = clean_report_text(report.message.value_or(""), 500);
    body["context"] = report.context.is_object() ? clean_report_context(report.context) : Json();
    return body;
  }
  body["exitCode"] = report.exit_code ? Json(*report.exit_code) : Json();
  body["exitHex"] = is_exit_hex(report.exit_hex) ? Json(*report.exit_hex) : Json();
  body["sinceSpawnMs"] = report.since_spawn_ms ? Json(*report.since_spawn_ms) : Json();
  body["missingFile"] = optional_text(report.missing_file ? safe_file_name(*report.missing_file) : std::nullopt);
  body["stderrFirstLine"] = clean_report_text(report.stderr_first_line.value_or(""), 200);
  body["stderrTail"] = clean_report_lines(report.stderr_tail, 20);
  body["fileAudit"] = clean_report_lines(report.file_audit, 12);
  body["retries"] = report.retries ? Json(std::min<std::uint32_t>(*report.retries, 10)) : Json();
  std::vector<std::string> log_tail;
  for (const std::string& line : report.log_tail) {
    std::string cleaned = clean_report_text(line, 200);
    // Lines that cleaning leaves empty are dropped before the limit is applied, so the last 30
    // lines with content are kept.
    if (!cleaned.empty()) log_tail.push_back(std::move(cleaned));
  }
  if (log_tail.size() > 30) log_tail.erase(log_tail.begin(), log_tail.end() - 30);
  body["logTail"] = log_tail;
  return body;
}

// The size is measured on the serialised text, in bytes, and taken again after each cut. When no
// rule applies any more the text is returned as it is, even if still over the limit.
std::string capped_report_body(Json body) {
  std::string text = to_json_text(body);
  while (text.size() > report_body_max_bytes && shorten(body)) text = to_json_text(body);
  return text;
}

std::string report_kind_label(const QueuedReport& report) {
  if (report.kind == "app_error" && report.app_error_kind) return "app_error:" + *report.app_error_kind;
  return report.kind;
}

void run_report_cycle(ReportState& state, SenderPacing& pacing, const HttpSend& send) {
  // Checked without the lock, so an idle cycle costs one file query and does not hold up a merge.
  const auto status = state.files.status(state.queue_path);
  if (!status || status->size == 0) return;
  if (pacing.paused_until && state.clock.now() < *pacing.paused_until) return;

  std::vector<QueuedReport> queue;
  {
    // The lock lasts for this block only. Merges can then proceed during the uploads, and
    // settle_sent can take the lock again; the mutex is not recursive, so holding it across the
    // loop would block this thread on itself.
    auto lock = queue_file_lock(state);
    IoResult<std::vector<QueuedReport>> read =
        lock ? read_queue_file(state, state.clock.unix_ms()) : IoResult<std::vector<QueuedReport>>(fail(lock.error()));
    if (!read) {
      const IoErrorDetail detail = io_error_detail(read.error());
      record_failure("report_send", "queue_read", detail.kind,
                     {{"os", detail.os_code ? Json(*detail.os_code) : Json()}});
      return;
    }
    queue = std::move(*read);
  }
  if (queue.empty()) return;
  const auto origin = Url::parse(state.server_origin);
  if (!origin) return record_failure("report_send", "origin", "invalid");

  // The installation id and the identity are read once and shared by the bodies of this cycle.
  const std::string installation = install_id(state);
  const Identity identity = current_identity(state);
  for (const QueuedReport& report : queue) {
    // When the window is full, the remaining reports stay in the file for a later cycle.
    if (!may_attempt(pacing, state.clock.now())) return;
    std::string body = capped_report_body(build_report_body(installation, report, identity, state.clock.unix_ms()));
    if (!record_outcome(state, pacing, report, send(*origin, std::move(body)))) return;
  }
}

void start_report_sender(const std::shared_ptr<ReportState>& state) {
  // The exchange lets just the first caller start a thread, even when several call at once.
  if (state->sender_started.exchange(true)) return;
  const std::weak_ptr<ReportState> weak_state = state;
  // The thread waits on this clock while it holds no state, so the clock must outlive the thread
  // and not merely the state.
  Clock& clock = state->clock;
  (void)start_thread("host-report-sender", [weak_state, &clock] { send_loop(weak_state, clock); });
}

}  // namespace quorvane
