#include "main/identity.h"

#include <mutex>

#include "base/async.h"
#include "main/guard.h"
#include "reports/host_log.h"
#include "reports/identity.h"
#include "reports/report_queue.h"
#include "reports/report_text.h"

namespace quorvane {
namespace {

constexpr std::string_view identity_file = "identity.json";

std::optional<std::string> cleaned(const Json& value) {
  if (value.is_null()) return std::nullopt;
  return clean_context_value(value);
}

std::string optional_text(const std::optional<std::string>& value) { return value ? to_json_text(*value) : "null"; }

std::string_view presence(const std::optional<std::string>& value) { return value ? "set" : "none"; }

Task<> set_identity(CommandCall call, EventLoop& loop, std::shared_ptr<ReportState> reports) {
  const Json username = member(call.arguments(), "username");
  const Json device_id = member(call.arguments(), "deviceId");
  try {
    co_await run_blocking(loop,
                          [reports, username, device_id] { return apply_identity(*reports, username, device_id); });
  } catch (...) {
    // The outcome of the file work shows in the event log alone.
  }
  call.reply(Json());
}

}  // namespace

std::string identity_file_text(const Identity& identity) {
  return R"({"username":)" + optional_text(identity.username) + R"(,"deviceId":)" + optional_text(identity.device_id) +
         "}";
}

bool apply_identity(ReportState& reports, const Json& username, const Json& device_id) {
  const Identity fresh{cleaned(username), cleaned(device_id)};
  const Path path = reports.data_dir / std::string(identity_file);
  const bool any_value = fresh.username || fresh.device_id;
  bool saved = false;
  {
    const std::scoped_lock guard(reports.identity_mutex);
    if (!reports.identity_cache) reports.identity_cache = read_identity_file(reports.files, reports.data_dir);
    const Identity old = std::exchange(*reports.identity_cache, fresh);
    // A file left behind by a failed write is brought in line by the next call, even one with the same values.
    const bool in_line = !reports.identity_file_behind && reports.files.status(path).has_value() == any_value;
    if (old == fresh && in_line) return true;
    if (any_value) {
      saved = write_file_atomic(reports.files, reports.clock, path, identity_file_text(fresh)).has_value();
    } else {
      const IoResult<> removed = reports.files.remove(path);
      saved = removed || removed.error().kind == io_kind::not_found;
    }
    reports.identity_file_behind = !saved;
  }
  write_host_log(reports, "identity",
                 {{"user", std::string(presence(fresh.username))},
                  {"device", std::string(presence(fresh.device_id))},
                  {"saved", saved ? "true" : "false"}});
  return saved;
}

void desktop_set_identity(CommandCall& call, EventLoop& loop, std::shared_ptr<ReportState> reports) {
  if (const Result<> admitted = require_main_window(call); !admitted) return call.reply(fail(admitted.error()));
  loop.spawn(set_identity(std::move(call), loop, std::move(reports)));
}

void run_desktop_set_identity(CommandCall& call, Application& app) {
  if (!app.states.desktop) return call.reply(fail(call.name() + ": the state `state` is not registered"));
  desktop_set_identity(call, app.loop, app.states.desktop->reports);
}

}  // namespace quorvane
