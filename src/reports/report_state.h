#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "base/clock.h"
#include "platform/files.h"

namespace quorvane {

// The operator as the page last named them; either may be unknown.
struct Identity {
  std::optional<std::string> username;
  std::optional<std::string> device_id;

  bool operator==(const Identity&) const = default;
};

// The shared reporting context. Several may exist at once, in this process and in others on the same data folder;
// nothing assumes a single one. Fields that change have a lock of their own or are atomic.
struct ReportState {
  ReportState(Path data_folder, std::string origin, Files& disk, Clock& time);

  const Path data_dir;
  // Empty in the short-lived contexts of start-up failures, the keeper, the update runner and panics.
  const std::string server_origin;
  // `data_dir`/reports/pending.jsonl
  const Path queue_path;
  Files& files;
  Clock& clock;

  // The in-process half of the queue lock, taken before `pending.lock`.
  std::mutex queue_mutex;

  std::once_flag install_id_once;
  std::string cached_install_id;

  // Empty until the identity file was read.
  std::mutex identity_mutex;
  std::optional<Identity> identity_cache;
  // The last file work for the cache failed, so the file may still hold older values.
  bool identity_file_behind = false;

  std::mutex last_kept_mutex;
  std::optional<std::string> last_kept_reason;

  // Suppression keys of report entries with the count last queued, oldest first; at most 256.
  std::mutex recent_keys_mutex;
  std::deque<std::pair<std::string, std::uint32_t>> recent_report_keys;

  struct VideoHealthEntry {
    std::string summary;
    Instant full_line_at;
  };
  // At most 64 scopes.
  std::mutex video_health_mutex;
  std::unordered_map<std::string, VideoHealthEntry> video_health_table;

  std::atomic<std::uint32_t> dropped_log_lines = 0;
  // Serialises the file work of the event log.
  std::mutex log_lock;

  std::atomic<bool> sender_started = false;
};

// Cannot fail. The disk and the clock are the system's unless a test gives its own.
std::shared_ptr<ReportState> new_report_state(Path data_dir, std::string server_origin, Files& files = system_files(),
                                              Clock& clock = system_clock());

}  // namespace quorvane
