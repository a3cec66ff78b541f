/*
 * Supplies the user name and device id for reports, read from a file in the data folder and kept
 * in the report state under a mutex.
 */
#include "reports/identity.h"

#include "reports/report_text.h"

namespace quorvane {

Identity read_identity_file(Files& files, const Path& data_dir) {
  const auto text = read_text_limited(files, data_dir / "identity.json", 4096);
  if (!text) return {};
  const Json value = Json::parse(*text, nullptr, false);
  if (!value.is_object()) return {};
  Identity identity;
  if (value.contains("username")) identity.username = clean_context_value(value["username"]);
  if (value.contains("deviceId")) identity.device_id = clean_context_value(value["deviceId"]);
  return identity;
}

Identity current_identity(ReportState& state) {
  const std::scoped_lock lock(state.identity_mutex);
  // An empty identity is cached as well, so this function does not look at the file again while
  // the cache is set.
  if (!state.identity_cache) state.identity_cache = read_identity_file(state.files, state.data_dir);
  return *state.identity_cache;
}

}  // namespace quorvane
