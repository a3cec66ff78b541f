#include "reports/testing/report_fixture.h"

#include "base/text.h"

namespace quorvane {

ReportFixture::ReportFixture() : state(new_report_state(data_dir, "", files, clock)) {
  clock.set_unix_ms(1'780'000'000'000);  // 2026-05-28
  files.put(data_dir / ".keep", "");
}

std::vector<std::string> ReportFixture::log_lines(std::string_view file) const {
  std::vector<std::string> lines;
  const auto text = files.content(data_dir / "logs" / std::string(file));
  if (!text) return lines;
  for (const std::string_view line : split(*text, '\n')) {
    if (!line.empty()) lines.emplace_back(line.substr(0, line.size() - (line.ends_with('\r') ? 1 : 0)));
  }
  return lines;
}

std::vector<std::string> ReportFixture::log_events() const {
  std::vector<std::string> events;
  for (const std::string& line : log_lines()) {
    const std::size_t at = line.find(" event=");
    if (at != std::string::npos) events.push_back(line.substr(at + 7));
  }
  return events;
}

std::vector<Json> ReportFixture::queued() const {
  std::vector<Json> entries;
  const auto text = files.content(data_dir / "reports" / "pending.jsonl");
  if (!text) return entries;
  for (const std::string_view line : split(*text, '\n')) {
    if (!line.empty()) entries.push_back(Json::parse(line));
  }
  return entries;
}

}  // namespace quorvane
