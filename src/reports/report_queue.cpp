/*
 * Keeps a bounded list of pending reports in one file of JSON lines that threads and processes can
 * share. merge_into_queue takes the lock, reads and filters the file, folds recent reports into
 * entries with the same merge key or appends them, then trims and writes back, so the whole round
 * runs under one lock. read_queue_file and write_queue_file take no lock themselves, so their
 * callers must hold the one from queue_file_lock. Writing goes through a temporary file and a
 * rename, so the target is replaced as a whole.
 */
#include "reports/report_queue.h"

#include <algorithm>
#include <limits>
#include <set>

#include "base/ids.h"
#include "base/text.h"
#include "platform/process_watch.h"
#include "reports/report_entries.h"
#include "reports/report_text.h"
#include "reports/rfc3339.h"

namespace quorvane {
namespace {

constexpr std::array<std::string_view, 8> exit_kinds = {"already_running", "files_missing",  "blocked",     "crashed",
                                                        "runtime_broken",  "windows_update", "app_control", "unknown"};
constexpr auto lock_retry = 20ms;
constexpr auto lock_patience = 2s;
constexpr std::int64_t age_limit_s = 604'800;
// Reports dated before this day are never dropped for their age.
const std::int64_t age_rule_start_day = days_from_civil(2026, 9, 1);

// An app_error is judged by its inner kind and is refused without one. Other kinds must be in
// exit_kinds, so "boot_failed" as the outer kind is refused.
bool is_accepted_kind(const QueuedReport& report) {
  if (report.kind == "app_error") {
    return report.app_error_kind &&
           std::ranges::find(report_kinds, std::string_view(*report.app_error_kind)) != report_kinds.end();
  }
  return std::ranges::find(exit_kinds, std::string_view(report.kind)) != exit_kinds.end();
}

std::optional<UtcTime> read_time(std::string_view text) {
  // The length is checked before trimming, so padding counts: a 20-byte time followed by 21 spaces
  // is 41 bytes and is refused.
  if (text.size() > 40) return std::nullopt;
  return parse_rfc3339(trim(text));
}

// Earlier than any real time when the text does not read.
UtcTime entry_time(std::string_view text) {
  return read_time(text).value_or(UtcTime{std::numeric_limits<std::int64_t>::min(), 0});
}

// Decides which lines survive a read. The count must already lie in 1 to 100,000 here, while
// merge_entry clamps its sum into that range, so a merged entry still passes on the next read.
bool is_valid_entry(const QueuedReport& report) {
  return is_accepted_kind(report) && !report.id.empty() && report.id.size() <= 64 && report.count >= 1 &&
         report.count <= report_count_max && read_time(report.first_at) && read_time(report.last_at) &&
         report.log_tail.size() <= 30 && report.stderr_tail.size() <= 20 && report.file_audit.size() <= 12 &&
         (report.context.is_null() || report.context.is_object());
}

// The platform's reader, not the strict one: only a member repeated at the top level fails the line.
std::optional<QueuedReport> parse_line(std::string_view line) {
  std::set<std::string> top_keys;
  bool refused = false;
  const auto watch = [&](int depth, Json::parse_event_t event, Json& parsed) {
    // Depth 1 is the outermost object, so a key repeated inside context does not refuse the line.
    if (event == Json::parse_event_t::key && depth == 1 && !top_keys.emplace(*as_text(parsed)).second) refused = true;
    if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) && depth >= 128) {
      refused = true;
    }
    // The refusal travels in the flag, because a false result from the callback would merely
    // discard the value and let the parse succeed.
    return true;
  };
  // With exceptions switched off, a syntax error comes back as a discarded value, which the next
  // check catches.
  const Json value = Json::parse(line, watch, false);
  if (refused || value.is_discarded()) return std::nullopt;
  auto report = read_json<QueuedReport>(value);
  if (!report) return std::nullopt;
  return std::move(*report);
}

// Two reports are repeats when these keys are equal. The unit separator keeps neighbouring parts
// apart, and the "app" or "exit" prefix keeps the two families apart. App errors with different
// messages stay separate entries, while exits differ by kind and hex code.
std::string merge_key(const QueuedReport& report) {
  constexpr char unit = '\x1F';
  if (report.kind == "app_error") {
    return "app" + std::string(1, unit) + report.app_error_kind.value_or("") + unit + report.message.value_or("");
  }
  return "exit" + std::string(1, unit) + report.kind + unit + report.exit_hex.value_or("");
}

// The lowest rank is cut first by trim_queue: host failures, then other app errors, then
// bridge_closed and boot_failed, and exit reports last.
int keep_rank(const QueuedReport& report) {
  if (report.kind != "app_error") return 3;
  if (report.app_error_kind == "host_failure") return 0;
  if (report.app_error_kind == "bridge_closed" || report.app_error_kind == "boot_failed") return 2;
  return 1;
}

// Folds a repeat into the queued entry, whose id stays as it was. The count and the earliest time
// are updated for any repeat, the remaining details only when the incoming report is at least as
// late as the entry.
void merge_entry(QueuedReport& entry, QueuedReport incoming) {
  // The sum is taken in 64 bits so that it cannot wrap before the clamp: 99,999 + 7 gives 100,006,
  // which is stored as 100,000.
  const std::uint64_t sum = std::uint64_t{entry.count} + incoming.count;
  entry.count = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(sum, 1, report_count_max));
  if (entry_time(incoming.first_at) < entry_time(entry.first_at)) entry.first_at = incoming.first_at;
  if (entry_time(incoming.last_at) < entry_time(entry.last_at)) return;
  entry.last_at = std::move(incoming.last_at);
  // From here to retries the newer report wins even where it has no value, so an absent exit code
  // clears the stored one. The lists and context below are replaced only when the newer report
  // brings some.
  entry.app_version = std::move(incoming.app_version);
  entry.os_version = std::move(incoming.os_version);
  entry.exit_code = incoming.exit_code;
  entry.since_spawn_ms = incoming.since_spawn_ms;
  entry.missing_file = std::move(incoming.missing_file);
  entry.stderr_first_line = std::move(incoming.stderr_first_line);
  entry.retries = incoming.retries;
  if (!incoming.stderr_tail.empty()) entry.stderr_tail = std::move(incoming.stderr_tail);
  if (!incoming.file_audit.empty()) entry.file_audit = std::move(incoming.file_audit);
  if (!incoming.log_tail.empty()) entry.log_tail = std::move(incoming.log_tail);
  if (!incoming.context.is_null()) entry.context = std::move(incoming.context);
  // User and device move as a pair, so the entry does not combine the user of one report with the
  // device of another.
  if (incoming.last_user || incoming.last_device_id) {
    entry.last_user = std::move(incoming.last_user);
    entry.last_device_id = std::move(incoming.last_device_id);
  }
}

}  // namespace

QueueLockGuard::QueueLockGuard(std::unique_lock<std::mutex> mutex, std::unique_ptr<FileLock> file)
    : mutex_(std::move(mutex)), file_(std::move(file)) {}

QueueLockGuard::~QueueLockGuard() {
  // A moved-from guard no longer owns the mutex, and unlocking it then would throw. Members are
  // destroyed in reverse order, which would release the file first, so the mutex is unlocked
  // explicitly here.
  if (mutex_.owns_lock()) mutex_.unlock();
  file_.reset();
}

IoResult<QueueLockGuard> queue_file_lock(ReportState& state) {
  // The mutex settles threads of this process before the file lock is tried. Waiting for it is not
  // part of the two seconds, since the deadline is computed afterwards.
  std::unique_lock mutex(state.queue_mutex);
  const Path lock_path = state.queue_path.parent_path() / "pending.lock";
  TRY(state.files.create_directories(lock_path.parent_path()));
  const Instant deadline = state.clock.now() + lock_patience;
  while (true) {
    auto file = state.files.lock(lock_path);
    if (file) return QueueLockGuard(std::move(mutex), std::move(*file));
    // Only a lock held elsewhere is worth waiting for; other errors end the attempt at once.
    if (file.error().kind != io_kind::would_block) return fail(file.error());
    if (state.clock.now() >= deadline) return fail(file.error());
    state.clock.block_for(lock_retry);
  }
}

IoResult<std::vector<QueuedReport>> read_queue_file(ReportState& state, std::int64_t now_unix_ms) {
  auto text = read_text_limited(state.files, state.queue_path, queue_file_max_bytes);
  if (!text) {
    if (text.error().kind == io_kind::not_found) return std::vector<QueuedReport>{};
    if (text.error().kind != io_kind::invalid_data) return fail(text.error());
    // Emptying the file lets later merges start from a readable queue instead of meeting the same
    // error again.
    TRY(write_queue_file(state, {}));
    return std::vector<QueuedReport>{};
  }

  std::vector<QueuedReport> reports;
  std::set<std::string> ids;
  bool dropped = false;
  for (std::string_view line : split(*text, '\n')) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trim(line);
    if (line.empty()) continue;
    auto report = parse_line(line);
    // The id is recorded last, after the other checks pass, so an invalid line does not reserve
    // its id against a later valid one.
    if (!report || !is_valid_entry(*report) || !ids.insert(report->id).second) {
      dropped = true;
      continue;
    }
    reports.push_back(std::move(*report));
  }
  // Counted before the age and size cuts, so that a loss from either one also triggers the
  // rewrite.
  const std::size_t valid = reports.size();
  std::erase_if(reports, [&](const QueuedReport& report) { return !report_is_recent(report.last_at, now_unix_ms); });
  trim_queue(reports);
  if (dropped || reports.size() != valid) TRY(write_queue_file(state, reports));
  return reports;
}

std::string queue_file_text(const std::vector<QueuedReport>& reports) {
  std::string text;
  for (const QueuedReport& report : reports) {
    // The object is assembled by hand to keep the order of the record's fields. The line holds one
    // character until the first member is added, which is how the comma is left out there.
    std::string line = "{";
    detail::for_each_written(report, [&](std::string_view key, const auto& value) {
      if (line.size() > 1) line += ',';
      line += to_json_text(Json(key)) + ":" + to_json_text(write_json(value));
    });
    text += line + "}\n";
  }
  return text;
}

IoResult<> write_queue_file(ReportState& state, const std::vector<QueuedReport>& reports) {
  return write_file_atomic(state.files, state.clock, state.queue_path, queue_file_text(reports));
}

void trim_queue(std::vector<QueuedReport>& reports) {
  // A file larger than its reader's limit would read back as damaged and empty, so the size is cut as the count is.
  std::vector<std::size_t> line_bytes;
  // line_bytes runs parallel to reports, and both lose the same index below. This keeps the total
  // right without serialising the whole queue after each removal.
  std::size_t total_bytes = 0;
  for (const QueuedReport& report : reports) {
    line_bytes.push_back(queue_file_text({report}).size());
    total_bytes += line_bytes.back();
  }
  while (reports.size() > queue_limit || total_bytes > queue_file_max_bytes) {
    // min_element returns the first of equal entries, so a tie goes against the one nearest the
    // front. A single entry larger than the byte limit is removed too, leaving an empty queue.
    const auto removed = std::ranges::min_element(reports, [](const QueuedReport& left, const QueuedReport& right) {
      return std::pair(keep_rank(left), entry_time(left.last_at)) <
             std::pair(keep_rank(right), entry_time(right.last_at));
    });
    const auto index = removed - reports.begin();
    total_bytes -= line_bytes[index];
    line_bytes.erase(line_bytes.begin() + index);
    reports.erase(removed);
  }
}

IoResult<MergeOutcome> merge_into_queue(ReportState& state, std::vector<QueuedReport> incoming,
                                        std::int64_t now_unix_ms) {
  const QueueLockGuard lock = TRY(queue_file_lock(state));
  std::vector<QueuedReport> queue = TRY(read_queue_file(state, now_unix_ms));

  // Holds one slot per incoming report, in order: the id of the entry that took it, or nothing
  // when it was too old.
  std::vector<std::optional<std::string>> remembered;
  for (QueuedReport& report : incoming) {
    if (!report_is_recent(report.last_at, now_unix_ms)) {
      remembered.emplace_back();
      continue;
    }
    const std::string key = merge_key(report);
    // Entries appended earlier in this loop are searched as well, so repeats within one call also
    // merge.
    const auto match = std::ranges::find_if(queue, [&](const QueuedReport& entry) { return merge_key(entry) == key; });
    if (match == queue.end()) {
      // The id is copied before the report is moved into the queue on the next line.
      remembered.emplace_back(report.id);
      queue.push_back(std::move(report));
    } else {
      remembered.emplace_back(match->id);
      merge_entry(*match, std::move(report));
    }
  }

  MergeOutcome outcome;
  // Nothing was added, so no write is needed; read_queue_file has already stored its own clean-up.
  if (std::ranges::none_of(remembered, [](const auto& id) { return id.has_value(); })) {
    outcome.queued.assign(incoming.size(), false);
    outcome.queue_length = queue.size();
    return outcome;
  }
  trim_queue(queue);
  TRY(write_queue_file(state, queue));
  for (const auto& id : remembered) {
    // Checked after trimming, because a report just added may itself have been cut.
    outcome.queued.push_back(id && std::ranges::find(queue, *id, &QueuedReport::id) != queue.end());
  }
  outcome.queue_length = queue.size();
  return outcome;
}

bool report_is_recent(std::string_view time, std::int64_t now_unix_ms) {
  const auto instant = read_time(time);
  if (!instant) return false;
  // Rounds down for negative times too, so the remainder stays in 0 to 999 ms: -1 gives second -1
  // and 999 ms.
  const std::int64_t now_s = now_unix_ms >= 0 ? now_unix_ms / 1000 : (now_unix_ms - 999) / 1000;
  const UtcTime cutoff{now_s - age_limit_s, (now_unix_ms - now_s * 1000) * 1'000'000};
  return *instant >= cutoff || instant->day() < age_rule_start_day;
}

std::optional<std::int64_t> parse_rfc3339_ms(std::string_view text) {
  const auto instant = read_time(text);
  if (!instant) return std::nullopt;
  return instant->unix_ms();
}

IoResult<> write_file_atomic(Files& files, Clock& clock, const Path& target, std::string_view bytes) {
  TRY(files.create_directories(target.parent_path()));
  Path temporary = target;
  // The process id and eight characters of a fresh id keep concurrent writers from sharing a
  // temporary name. Staying beside the target keeps the rename within one directory.
  temporary += "." + std::to_string(current_process_id()) + "-" + new_compact_uuid().substr(0, 8) + ".tmp";
  if (auto created = files.create_flushed(temporary, bytes); !created) {
    (void)files.remove(temporary);
    return created;
  }
  IoError last_error;
  for (int attempt = 1; attempt <= 3; ++attempt) {
    auto renamed = files.rename(temporary, target, Overwrite::replace);
    if (renamed) return {};
    last_error = renamed.error();
    // The pause grows with the attempt, 25, 50 and 75 ms, so three failed renames take 150 ms
    // before the error is returned.
    clock.block_for(25ms * attempt);
  }
  (void)files.remove(temporary);
  return fail(last_error);
}

}  // namespace quorvane
