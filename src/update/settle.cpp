/*
 * Turns the marker files an update run left in the updates folder into one log line and, when the
 * running version still equals the recorded "from", a queued failure report. The files are read
 * and deleted first and parsed afterwards, so a marker that holds malformed text is deleted too.
 * Values from the JSON files are shortened, and most are filtered, before they enter the outcome
 * object that feeds both the log line and the report. A separate pass deletes installers whose
 * version is lower than the running one.
 */
#include "update/settle.h"

#include "base/text.h"
#include "base/version.h"
#include "platform/threads.h"
#include "reports/host_log.h"
#include "reports/report_entries.h"

namespace quorvane {
namespace {

constexpr std::size_t marker_read_limit = 65'536;

std::optional<std::string> read_marker(Files& files, const Path& path) {
  auto text = files.read(path, marker_read_limit);
  if (!text) return std::nullopt;
  return std::move(*text);
}

// The ASCII letters, digits, "-" and "_" of a text value, at most 24; nothing when none remains.
std::optional<std::string> cleaned(const Json& value) {
  // A value that is not text counts as missing, just like text that loses all its characters.
  const auto text = as_text(value);
  if (!text) return std::nullopt;
  std::string kept;
  for (const char c : *text) {
    // Dropped characters do not use up the limit of 24, because the size of what was kept is
    // tested: "os:5!" becomes "os5".
    if (kept.size() < 24 && (is_ascii_alphanumeric(static_cast<unsigned char>(c)) || c == '-' || c == '_')) kept += c;
  }
  if (kept.empty()) return std::nullopt;
  return kept;
}

// Gives "-" when there is no text, so the result is text in both cases; settle_finished_update
// relies on that when it dereferences as_text of "from".
std::string version_text(const Json& value) {
  const auto text = as_text(value);
  return text ? std::string(first_characters(*text, 20)) : "-";
}

// Leaves the key out rather than storing null, and log_value then prints "-" for it.
void put(Json& outcome, const char* key, const std::optional<std::string>& value) {
  if (value) outcome[key] = *value;
}

// Negative and fractional numbers are refused, so an "appWaitMs" of -4 leaves no entry in the
// outcome.
std::optional<std::uint64_t> whole_number(const Json& value) {
  if (!value.is_number_unsigned()) return std::nullopt;
  return value.get<std::uint64_t>();
}

std::string log_value(const Json& outcome, const char* key) {
  const auto found = outcome.find(key);
  if (found == outcome.end()) return "-";
  if (const auto text = as_text(*found)) return std::string(*text);
  return to_json_text(*found);
}

Json outcome_of(const Json& applied, const Json& stage, const std::optional<std::string>& result_text) {
  // One arm of the conditional is a value, so the result is a temporary that this reference keeps
  // alive until the function returns. A marker such as [] is treated as an empty object.
  const Json& marker = applied.is_object() ? applied : Json::object();
  Json outcome = Json::object();
  outcome["from"] = version_text(member(marker, "from"));
  outcome["to"] = version_text(member(marker, "to"));
  outcome["now"] = std::string(app_version());
  outcome["stage"] = "installer";
  put(outcome, "via", cleaned(member(marker, "via")));
  put(outcome, "runner", cleaned(member(marker, "runner")));
  // The stage's reason wins. The marker's is used when the stage has none or when cleaning leaves
  // nothing of it.
  put(outcome, "why", cleaned(member(stage, "why")) ? cleaned(member(stage, "why")) : cleaned(member(marker, "why")));
  put(outcome, "phase", cleaned(member(stage, "phase")));
  if (const Json& closed = member(stage, "windowClosed"); closed.is_boolean()) outcome["windowClosed"] = closed;
  if (const auto ms = whole_number(member(stage, "installMs"))) outcome["installMs"] = *ms;
  if (const auto ms = whole_number(member(stage, "appWaitMs"))) outcome["appWaitMs"] = *ms;

  // The result file takes precedence over the stage's "end", and "exitFrom" is set just when the
  // stage supplied the code. A blank result file with {"end":"timeout"} gives exitCode "timeout".
  const std::optional<std::string> end = cleaned(member(stage, "end"));
  if (result_text) {
    outcome["exitCode"] = *result_text;
  } else if (end) {
    outcome["exitCode"] = std::string(first_characters(*end, 12));
    outcome["exitFrom"] = "stage";
  } else {
    outcome["exitCode"] = "none";
  }
  return outcome;
}

}  // namespace

void settle_finished_update(const Path& local_app_data, const std::shared_ptr<ReportState>& state) {
  settle_finished_update(local_app_data, state, [](std::function<void()> work) {
    // When the thread does not start, the work runs on the calling thread, so the report is still
    // queued.
    if (!start_thread("update-outcome-report", work)) work();
  });
}

void settle_finished_update(const Path& local_app_data, const std::shared_ptr<ReportState>& state,
                            const std::function<void(std::function<void()>)>& in_background) {
  Files& files = state->files;
  const Path folder = updates_dir(local_app_data, edition_of_data_dir(state->data_dir));
  const auto applied_text = read_marker(files, folder / "applied.json");
  // Without applied.json there is no update to settle, and the other two files stay where they
  // are.
  if (!applied_text) return;
  const auto result_file = read_marker(files, folder / "apply-result.txt");
  const auto stage_text = read_marker(files, folder / "apply-stage.json");
  for (const char* name : {"applied.json", "apply-result.txt", "apply-stage.json"}) (void)files.remove(folder / name);

  // The false argument turns parse exceptions off; malformed text comes back as a discarded value
  // instead.
  const Json applied = Json::parse(*applied_text, nullptr, false);
  if (applied.is_discarded()) return;
  Json stage = stage_text ? Json::parse(*stage_text, nullptr, false) : Json();
  if (!stage.is_object()) stage = Json::object();
  std::optional<std::string> result_text;
  if (result_file) {
    const std::string_view trimmed = trim(*result_file);
    if (!trimmed.empty()) result_text = std::string(first_characters(trimmed, 12));
  }
  const Json outcome = outcome_of(applied, stage, result_text);
  // The comparison is with "from", not "to". A marker without "from" yields "-", which differs
  // from the version and so counts as installed.
  const bool installed = *as_text(outcome["from"]) != app_version();

  LogFields fields = {{"installed", installed ? "true" : "false"}};
  for (const char* key : {"from", "to", "exitCode", "via", "runner", "phase", "windowClosed", "installMs"}) {
    fields.push_back({key, log_value(outcome, key)});
  }
  write_host_log(*state, "update_outcome", std::move(fields));
  if (installed) return;

  std::string message = "새 판 설치가 안 됨";
  if (member(outcome, "windowClosed") == Json(true)) message += " · 창 닫힘";
  if (member(outcome, "via") == Json("auto")) message += " · 자동 다시 설치";
  const Json entry = {{"context", outcome}, {"count", 1}, {"kind", "update_failed"}, {"message", message}};
  // Queued beside the start-up, which does not wait for it.
  in_background([state, entry] { (void)queue_reports(*state, Json::array({entry})); });
}

void clean_old_installers(const Path& local_app_data, const std::shared_ptr<ReportState>& state, Edition edition) {
  const auto running = parse_release_version(app_version());
  const Path folder = updates_dir(local_app_data, edition);
  const auto entries = state->files.list(folder);
  // If the running version cannot be parsed there is nothing to compare with, so no file is
  // deleted.
  if (!running || !entries) return;
  std::size_t removed = 0;
  for (const DirectoryEntry& entry : *entries) {
    if (!is_valid_utf8(entry.name) || !entry.name.starts_with(installer_prefix(edition)) ||
        !entry.name.ends_with(installer_suffix)) {
      continue;
    }
    const auto version = parse_release_version(installer_version(entry.name));
    // Versions compare number by number, so 0.9.300 is older than 0.20.0. A name whose version
    // part does not parse is kept, and a failed removal is not counted.
    if (version && *version < *running && state->files.remove(folder / entry.name)) ++removed;
  }
  if (removed != 0) write_host_log(*state, "update_cleanup", {{"removed", std::to_string(removed)}});
}

}  // namespace quorvane
