/*
 * Formats events as single text lines and appends them to size-limited files, each with one older
 * generation. Repeated video health lines are first shortened against a table in the shared state,
 * under a mutex of its own. The line is then written under the log lock, which also covers
 * rotation, the count of lost lines and the copy into the key log.
 */
#include "reports/host_log.h"

#include <algorithm>
#include <array>

#include "base/text.h"
#include "base/version.h"
#include "platform/process_watch.h"

namespace quorvane {
namespace {

// Both limits are compared with the size before an append, so a file may end up larger than its
// limit by the last line written.
constexpr std::uint64_t host_log_limit = 262'144;
constexpr std::uint64_t key_log_limit = 1'048'576;
constexpr std::size_t video_health_scopes = 64;
constexpr auto video_health_refresh = 300s;

constexpr std::array<std::string_view, 31> key_events = {"evolution_press", "evolution_upkeep",
                                                         "keeper",          "webview_recovery",
                                                         "close",           "spawn",
                                                         "spawn_failed",    "retry",
                                                         "update_apply",    "update_outcome",
                                                         "offline_queued",  "report_sent",
                                                         "vendor_resume",   "evolution_order",
                                                         "evolution_rooms", "vendor_page",
                                                         "report_rejected", "report_kept",
                                                         "report_queued",   "report_paused",
                                                         "reopen",          "update_cleanup",
                                                         "vendor_parked",   "panic",
                                                         "vendor_fit",      "vendor_recovery",
                                                         "update_runner",   "vendor_open",
                                                         "host_failure",    "vendor_lobby",
                                                         "vendor_close"};

constexpr std::array<std::string_view, 13> short_video_health_keys = {
    "scope",  "phase",   "result",  "hidden",    "videos",     "paused",    "frames",
    "cohort", "playing", "dropped", "elapsedMs", "suppressed", "generation"};

// Decodes the text before replacing, because a control character such as U+0085 takes two bytes in
// UTF-8 and must become one space. A line break left in a value would split the log line in two.
std::string cleaned_value(std::string_view value) {
  if (!has_control_character(value)) return std::string(value);
  std::u32string characters = decode_utf8(value);
  std::ranges::replace_if(characters, is_control, U' ');
  return encode_utf8(characters);
}

// The view points into `fields`, or at the literal "-" when the key is absent. Copy it before the
// fields are moved from.
std::string_view value_of(const LogFields& fields, std::string_view key) {
  const auto found = std::ranges::find(fields, key, &LogField::key);
  return found == fields.end() ? std::string_view("-") : std::string_view(found->value);
}

// Keeps a line that only repeats the last full one of its scope within 5 minutes to the fields that change.
LogFields chosen_video_health_fields(ReportState& state, LogFields fields) {
  // Lines without "samples" pass unchanged and neither read nor update the table.
  if (std::ranges::find(fields, "samples", &LogField::key) == fields.end()) return fields;
  const std::string scope(value_of(fields, "scope"));
  std::string summary = std::string(value_of(fields, "result")) + "|" + std::string(value_of(fields, "videos")) + "|" +
                        std::string(value_of(fields, "playing"));

  const std::scoped_lock lock(state.video_health_mutex);
  const Instant now = state.clock.now();
  auto& table = state.video_health_table;
  const auto found = table.find(scope);
  // A short line does not renew `full_line_at`. After a full line at 0 s, an equal one at 299 s is
  // shortened and one at 300 s is full again. A changed result, video count or playing count gives
  // a full line at once.
  if (found != table.end() && found->second.summary == summary &&
      now - found->second.full_line_at < video_health_refresh) {
    LogFields kept;
    for (LogField& field : fields) {
      if (std::ranges::find(short_video_health_keys, field.key) != short_video_health_keys.end()) {
        kept.push_back(std::move(field));
      }
    }
    kept.push_back({"detail", "short"});
    return kept;
  }
  // Keeps the table at 64 scopes or fewer. A 65th scope empties it, after which each forgotten
  // scope writes one full line again.
  if (table.size() >= video_health_scopes && found == table.end()) table.clear();
  table[scope] = {std::move(summary), now};
  return fields;
}

// Rotates the file to "<name>.1" once it has reached `limit`, then appends the line.
IoResult<> append_log_line(Files& files, const Path& path, std::string_view line, std::uint64_t limit) {
  TRY(files.create_directories(path.parent_path()));
  // A file whose status cannot be read, such as one that does not exist yet, is not rotated.
  if (const auto status = files.status(path); status && status->size >= limit) {
    Path older = path;
    older += ".1";
    (void)files.remove(older);
    // If the rename fails, the line is not appended and the caller sees the failure, so the file
    // does not grow further past its limit.
    TRY(files.rename(path, older, Overwrite::replace));
  }
  std::string bytes(line);
  bytes += "\r\n";
  return files.append(path, bytes);
}

}  // namespace

std::string format_log_line(std::string_view time, ProcessId process, std::string_view event, const LogFields& fields) {
  std::string line = std::string(time) + " v" + std::string(app_version()) + " pid=" + std::to_string(process) +
                     " event=" + std::string(event);
  for (const LogField& field : fields) line += " " + field.key + "=" + cleaned_value(field.value);
  return line;
}

void write_host_log(ReportState& state, std::string_view event, LogFields fields) {
  // Runs before the log lock is taken. The video health mutex is released again by then, so the
  // two locks are never held together here.
  if (event == "video_health") fields = chosen_video_health_fields(state, std::move(fields));
  const ProcessId process = current_process_id();
  const std::string line = format_log_line(format_rfc3339(state.clock.unix_ms()), process, event, fields);
  const Path folder = state.data_dir / "logs";

  // Covers the size check, the rename and the append as one step. Otherwise two threads could both
  // rotate, and the second would replace the older generation with a nearly empty file.
  const std::scoped_lock lock(state.log_lock);
  // A success shows that the log can be written again, so the count is taken and reported right
  // after this line. After two lost lines the notice reads "log_dropped count=2".
  if (!append_log_line(state.files, folder / "host.log", line, host_log_limit)) {
    state.dropped_log_lines.fetch_add(1);
  } else if (const std::uint32_t lost = state.dropped_log_lines.exchange(0); lost != 0) {
    const std::string notice = format_log_line(format_rfc3339(state.clock.unix_ms()), process, "log_dropped",
                                               {{"count", std::to_string(lost)}});
    // The count was already set to 0, so it is added back for the next successful line to report.
    if (!append_log_line(state.files, folder / "host.log", notice, host_log_limit)) {
      state.dropped_log_lines.fetch_add(lost);
    }
  }
  // The copy is attempted even when host.log could not be written. A failure here is not counted
  // as a lost line.
  if (std::ranges::find(key_events, event) != key_events.end()) {
    (void)append_log_line(state.files, folder / "host-key.log", line, key_log_limit);
  }
}

}  // namespace quorvane
