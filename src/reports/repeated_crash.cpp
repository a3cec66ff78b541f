/*
 * Queues a report that the app keeps crashing, with a marker file of the last report's Unix
 * seconds to hold back repeats.
 */
#include "reports/repeated_crash.h"

#include "base/text.h"
#include "reports/report_entries.h"

namespace quorvane {

void report_repeated_crash(ReportState& state, std::string_view marker_name, std::uint32_t count, Json context) {
  const Path marker = state.data_dir / std::string(marker_name);
  const std::int64_t now = state.clock.unix_seconds();
  const auto text = state.files.read(marker, 64);
  const auto last = text ? parse_integer<std::int64_t>(trim(*text)) : std::nullopt;
  // After 3599 seconds a repeat is still held back, after 3600 it is not. A marker time in the
  // future, as after the clock was set back, holds nothing back.
  if (last && *last <= now && now - *last < 3600) return;
  (void)state.files.write(marker, std::to_string(now));
  const Json entry = {{"kind", "repeated_crash"},
                      {"message", "앱이 30분에 " + std::to_string(count) + "번 넘게 꺼져 10분마다 다시 켬"},
                      {"count", 1},
                      {"context", std::move(context)}};
  (void)queue_reports(state, Json::array({entry}));
}

}  // namespace quorvane
