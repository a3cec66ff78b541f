#include "reports/restart_window.h"

#include "base/json.h"

namespace quorvane {

RestartDecision restart_window_allows(std::vector<std::int64_t> times, std::int64_t now, std::size_t limit) {
  std::erase_if(times, [&](std::int64_t time) { return time > now || now - time >= restart_window_s; });
  const bool allowed = times.size() < limit;
  if (allowed) times.push_back(now);
  return {std::move(times), allowed};
}

std::vector<std::int64_t> read_restart_times(Files& files, const Path& path) {
  const auto text = files.read(path, 65'536);
  if (!text) return {};
  const Json value = Json::parse(*text, nullptr, false);
  if (!value.is_array()) return {};
  std::vector<std::int64_t> times;
  for (const Json& item : value) {
    if (!item.is_number_integer() || (item.is_number_unsigned() && item.get<std::uint64_t>() > INT64_MAX)) return {};
    times.push_back(item.get<std::int64_t>());
  }
  return times;
}

void write_restart_times(Files& files, const Path& path, const std::vector<std::int64_t>& times) {
  (void)files.write(path, to_json_text(Json(times)));
}

}  // namespace quorvane
