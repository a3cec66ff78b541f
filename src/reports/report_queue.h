#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/json.h"
#include "base/record.h"
#include "platform/files.h"
#include "reports/report_state.h"

namespace quorvane {

inline constexpr std::size_t queue_limit = 20;
inline constexpr std::size_t queue_file_max_bytes = 524'288;
inline constexpr std::uint32_t report_count_max = 100'000;

// One entry of the report queue, one line of pending.jsonl, written in the order of its fields.
struct QueuedReport {
  std::string id;
  std::string kind;
  std::string app_version;
  std::string os_version;
  std::optional<std::int32_t> exit_code;
  std::optional<std::string> exit_hex;
  std::optional<std::uint64_t> since_spawn_ms;
  std::optional<std::string> missing_file;
  std::optional<std::string> stderr_first_line;
  std::vector<std::string> stderr_tail;
  std::vector<std::string> file_audit;
  std::optional<std::uint32_t> retries;
  std::vector<std::string> log_tail;
  std::optional<std::string> app_error_kind;
  std::optional<std::string> message;
  // An object, or null.
  Json context;
  std::uint32_t count = 1;
  std::string first_at;
  std::string last_at;
  std::optional<std::string> last_user;
  std::optional<std::string> last_device_id;

  bool operator==(const QueuedReport&) const = default;

  static constexpr auto fields() {
    return std::tuple{field("id", &QueuedReport::id, Presence::required),
                      field("kind", &QueuedReport::kind, Presence::required),
                      field("appVersion", &QueuedReport::app_version, Presence::required),
                      field("osVersion", &QueuedReport::os_version, Presence::defaulted),
                      field("exitCode", &QueuedReport::exit_code),
                      field("exitHex", &QueuedReport::exit_hex),
                      field("sinceSpawnMs", &QueuedReport::since_spawn_ms),
                      field("missingFile", &QueuedReport::missing_file),
                      field("stderrFirstLine", &QueuedReport::stderr_first_line),
                      field("stderrTail", &QueuedReport::stderr_tail, Presence::defaulted),
                      field("fileAudit", &QueuedReport::file_audit, Presence::defaulted),
                      field("retries", &QueuedReport::retries),
                      field("logTail", &QueuedReport::log_tail, Presence::defaulted),
                      field("appErrorKind", &QueuedReport::app_error_kind),
                      field("message", &QueuedReport::message),
                      field("context", &QueuedReport::context, Presence::defaulted),
                      field("count", &QueuedReport::count, Presence::required),
                      field("firstAt", &QueuedReport::first_at, Presence::required),
                      field("lastAt", &QueuedReport::last_at, Presence::required),
                      field("lastUser", &QueuedReport::last_user),
                      field("lastDeviceId", &QueuedReport::last_device_id)};
  }
};

// The queue lock: the in-process mutex, then the exclusive lock file reports/pending.lock. Released in that order.
class QueueLockGuard {
 public:
  QueueLockGuard(std::unique_lock<std::mutex> mutex, std::unique_ptr<FileLock> file);
  QueueLockGuard(QueueLockGuard&&) noexcept = default;
  ~QueueLockGuard();

 private:
  std::unique_lock<std::mutex> mutex_;
  std::unique_ptr<FileLock> file_;
};

struct MergeOutcome {
  // Per incoming report: whether it, or the entry it was merged into, is in the queue as written.
  std::vector<bool> queued;
  std::size_t queue_length = 0;
};

// Retries a lock held elsewhere every 20 ms for 2 s, then fails with `would_block`.
IoResult<QueueLockGuard> queue_file_lock(ReportState& state);
// Under the lock. Drops invalid, repeated and old lines and rewrites the file when it dropped any; a file too large or
// not UTF-8 is emptied. A missing file is an empty queue.
IoResult<std::vector<QueuedReport>> read_queue_file(ReportState& state, std::int64_t now_unix_ms);
IoResult<> write_queue_file(ReportState& state, const std::vector<QueuedReport>& reports);
// The serialised queue, one compact line per entry.
std::string queue_file_text(const std::vector<QueuedReport>& reports);
// Cuts the list to 20 entries and to what the reader takes back (524,288 bytes), removing failure reports first and,
// among equals, the oldest.
void trim_queue(std::vector<QueuedReport>& reports);
// The one way reports are added: merges repeats into one entry with a count. Takes the lock itself.
IoResult<MergeOutcome> merge_into_queue(ReportState& state, std::vector<QueuedReport> incoming,
                                        std::int64_t now_unix_ms);

// Within the last 7 days, or dated before 2026-09-01.
bool report_is_recent(std::string_view time, std::int64_t now_unix_ms);
// An RFC 3339 date-time (also with "t" or a space between date and time), in unix milliseconds; at most 40 bytes.
std::optional<std::int64_t> parse_rfc3339_ms(std::string_view text);

// A temporary file beside the target, flushed, then renamed over it; a failed rename is retried after 25 and 50 ms.
IoResult<> write_file_atomic(Files& files, Clock& clock, const Path& target, std::string_view bytes);

}  // namespace quorvane
