/*
 * Turns the exit of a host into a queued report. spawn_host_exit_report notes the time and moves
 * the work to a thread of its own; there queue_host_report gathers the end of the log, cleans the
 * texts, fills in one report and merges it into the queue file. Success or failure of the merge
 * ends up in the host log as a report_queued line. The log tail is read before that line is
 * written, so a report does not contain its own.
 */
#include "reports/host_exit_report.h"

#include "base/ids.h"
#include "base/text.h"
#include "base/version.h"
#include "platform/os_version.h"
#include "platform/threads.h"
#include "reports/failure.h"
#include "reports/host_log.h"
#include "reports/identity.h"
#include "reports/report_queue.h"
#include "reports/report_text.h"

namespace quorvane {
namespace {

constexpr std::size_t tail_bytes = 16'384;
constexpr std::size_t tail_lines = 30;

std::string lossy_text(std::string_view bytes) { return encode_utf8(decode_utf8(bytes)); }

}  // namespace

// Gives at most the last count lines that are not blank, oldest first, and nothing when the file
// cannot be read.
std::vector<std::string> read_log_tail(Files& files, const Path& path, std::size_t count) {
  const auto status = files.status(path);
  const std::uint64_t size = status ? status->size : 0;
  // The size only sets the read limit. The extra 16384 bytes leave room for a file that has grown
  // since, and are the whole limit when the status failed.
  const auto content = files.read(path, static_cast<std::size_t>(size) + tail_bytes);
  if (!content) return {};
  const bool cut = content->size() > tail_bytes;
  // Of 20000 bytes the first 3616 are skipped. The cut may split a character, hence the pass
  // through decoding and encoding.
  const std::string text = lossy_text(std::string_view(*content).substr(cut ? content->size() - tail_bytes : 0));
  std::vector<std::string> lines;
  bool first = true;
  for (const std::string_view piece : split(text, '\n')) {
    // After a cut the first piece may be a line that has lost its start, so it is left out. An
    // uncut file keeps its first line.
    if (std::exchange(first, false) && cut) continue;
    const std::string_view line = trim(piece);
    if (!line.empty()) lines.emplace_back(line);
  }
  if (lines.size() > count) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(count));
  return lines;
}

void queue_host_report(const std::shared_ptr<ReportState>& state, const HostExit& exit, const std::string& exit_time) {
  std::vector<std::string> log_lines;
  {
    // Held over both reads, so code that takes the same lock cannot change the files between them.
    const std::scoped_lock lock(state->log_lock);
    const Path folder = state->data_dir / "logs";
    log_lines = read_log_tail(state->files, folder / "host.log", tail_lines);
    // With 12 lines in the current log, up to 18 more come from the older one and go in front,
    // which keeps the order of time.
    if (log_lines.size() < tail_lines) {
      std::vector<std::string> older =
          read_log_tail(state->files, folder / "host.log.1", tail_lines - log_lines.size());
      older.insert(older.end(), log_lines.begin(), log_lines.end());
      log_lines = std::move(older);
    }
  }
  const std::string os_version = os_version_text();
  const Identity identity = current_identity(*state);
  // A time that is over 40 bytes long or does not parse is replaced by the present one.
  const std::int64_t exit_ms = exit_time.size() <= 40
                                   ? parse_rfc3339_ms(trim(exit_time)).value_or(state->clock.unix_ms())
                                   : state->clock.unix_ms();

  std::vector<std::string> cleaned_log;
  for (const std::string& line : log_lines) {
    std::string cleaned = clean_report_text(line, 200);
    if (!cleaned.empty()) cleaned_log.push_back(std::move(cleaned));
  }
  if (cleaned_log.size() > tail_lines) cleaned_log.erase(cleaned_log.begin(), cleaned_log.end() - tail_lines);

  QueuedReport report;
  report.id = new_compact_uuid();
  report.kind = std::string(name_of(exit.kind));
  report.app_version = std::string(app_version());
  report.os_version = std::string(first_characters(os_version, 64));
  report.exit_code = exit.exit_code;
  report.exit_hex = exit.exit_hex;
  report.since_spawn_ms = exit.since_spawn_ms;
  report.missing_file = exit.missing_file ? safe_file_name(*exit.missing_file) : std::nullopt;
  report.stderr_first_line = clean_report_text(exit.stderr_first_line, 200);
  report.stderr_tail = clean_report_lines(exit.stderr_tail, 20);
  report.file_audit = clean_report_lines(exit.file_audit, 12);
  report.retries = exit.retries;
  report.log_tail = std::move(cleaned_log);
  report.count = 1;
  // A new report stands for one exit, so both times are the same.
  report.first_at = report.last_at = format_rfc3339(exit_ms);
  report.last_user = identity.username;
  report.last_device_id = identity.device_id;

  const auto merged = merge_into_queue(*state, {std::move(report)}, state->clock.unix_ms());
  // The kind is read from exit again because the report has been moved into the merge.
  LogFields fields = {{"kind", std::string(name_of(exit.kind))}};
  if (merged) {
    fields.push_back({"queued", std::to_string(merged->queue_length)});
  } else {
    fields.push_back({"queued", "write_failed"});
    for (LogField& field : io_error_log_fields(merged.error())) fields.push_back(std::move(field));
  }
  write_host_log(*state, "report_queued", std::move(fields));
}

void spawn_host_exit_report(const std::shared_ptr<ReportState>& state, HostExit exit) {
  // Taken before the thread starts, so a late start does not shift the reported exit time.
  const std::string time = format_rfc3339(state->clock.unix_ms());
  (void)start_thread("host-exit-report",
                     [state, exit = std::move(exit), time] { queue_host_report(state, exit, time); });
}

}  // namespace quorvane
