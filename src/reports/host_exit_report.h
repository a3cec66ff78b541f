#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "reports/report_state.h"

namespace quorvane {

enum class HostExitKind {
  already_running,
  files_missing,
  blocked,
  crashed,
  runtime_broken,
  windows_update,
  app_control,
  unknown,
};

constexpr auto enum_names(HostExitKind) {
  return std::array{"already_running", "files_missing",  "blocked",     "crashed",
                    "runtime_broken",  "windows_update", "app_control", "unknown"};
}

// The facts about an ended connection host.
struct HostExit {
  HostExitKind kind = HostExitKind::unknown;
  std::optional<std::int32_t> exit_code;
  std::optional<std::string> exit_hex;
  std::uint64_t since_spawn_ms = 0;
  std::uint32_t retries = 0;
  std::optional<std::string> missing_file;
  std::string stderr_first_line;
  std::vector<std::string> stderr_tail;
  std::vector<std::string> file_audit;
};

// At most `count` non-empty trimmed lines from the last 16 KiB of the file; nothing on any failure.
std::vector<std::string> read_log_tail(Files& files, const Path& path, std::size_t count);

// Builds the report of one ended connection host with the last 30 lines of the event log, merges it into the queue
// and logs "report_queued". `exit_time` is RFC 3339; the current time stands in when it does not read.
void queue_host_report(const std::shared_ptr<ReportState>& state, const HostExit& exit, const std::string& exit_time);

// Runs `queue_host_report` on a thread "host-exit-report" of its own, stamped with the current time.
void spawn_host_exit_report(const std::shared_ptr<ReportState>& state, HostExit exit);

}  // namespace quorvane
