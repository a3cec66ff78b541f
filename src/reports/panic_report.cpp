/*
 * Turns a panic into a log line and a queued report, then passes it to the handler installed
 * before. The hook keeps its own failures from spreading, and a process-wide count decides whether
 * a panic is logged, queued or only passed on. Location and message are shortened before they are
 * written.
 */
#include "reports/panic_report.h"

#include <atomic>
#include <limits>

#include "base/text.h"
#include "reports/host_log.h"
#include "reports/report_entries.h"
#include "reports/report_state.h"
#include "reports/report_text.h"
#include "reports/startup_context.h"

namespace quorvane {
namespace {

std::atomic<std::uint32_t> panic_count = 0;
// Set while this thread is reporting, so a panic raised by the reporting itself goes straight to
// the previous handler instead of recursing.
thread_local bool inside_hook = false;

// Keeps a path that names the build machine's folders down to its last pieces.
std::string shortened_path(std::string path) {
  path = replace_all(path, "\\", "/");
  constexpr std::string_view registry = "/registry/src/";
  if (const std::size_t at = path.find(registry); at != std::string::npos) {
    // The first piece after the marker is the index folder; without it
    // "index-folder/package-1.2.3/src/lib.x" becomes "package-1.2.3/src/lib.x".
    std::string rest = path.substr(at + registry.size());
    const std::size_t slash = rest.find('/');
    return slash == std::string::npos ? rest : rest.substr(slash + 1);
  }
  // A relative path without a colon, such as "src/app.x", is returned whole; any other is cut to
  // its last three pieces.
  if (path.empty() || (!path.starts_with('/') && !contains(path, ":"))) return path;
  std::vector<std::string_view> pieces;
  for (const std::string_view piece : split(path, '/')) {
    if (!piece.empty()) pieces.push_back(piece);
  }
  std::string kept;
  for (std::size_t i = pieces.size() > 3 ? pieces.size() - 3 : 0; i < pieces.size(); ++i) {
    kept += (kept.empty() ? "" : "/") + std::string(pieces[i]);
  }
  return kept;
}

// A fixed text is kept whole; of a text built at run time, an exception's or a built panic's, only what comes before
// its first ": " is kept.
std::string what_text(const Panic& fault) {
  if (!fault.built) return clean_report_text(fault.message, 120);
  if (!fault.location && fault.message == "unknown exception") return "-";
  const std::size_t colon = fault.message.find(": ");
  // Without a separator the fixed part cannot be told from the run-time part, so none of the text
  // is kept.
  if (colon == std::string::npos) return "formatted";
  return clean_report_text(std::string_view(fault.message).substr(0, colon), 120);
}

void report(const Panic& fault) {
  const StartupContext context = startup_context();
  // This return comes before the counting, so panics without a data folder do not use up the first
  // 20.
  if (!context.data_dir) return;
  const PanicTexts texts = describe_panic(fault);
  std::uint32_t count = panic_count.fetch_add(1) + 1;
  if (count == 0) count = std::numeric_limits<std::uint32_t>::max();
  // Panics 1 to 20 go on, then 100, 200 and so on; 21 to 99 end here.
  if (count > 20 && count % 100 != 0) return;

  const auto state = new_report_state(*context.data_dir, "");
  const std::string mode(first_characters(context.flow, 7));
  write_host_log(*state, "panic",
                 {{"mode", mode},
                  {"location", texts.location},
                  {"thread", texts.thread},
                  {"count", std::to_string(count)},
                  {"what", "\"" + replace_all(texts.what, "\"", "'") + "\""}});
  // Panics 11 to 20 and the later hundreds have their log line by now but are not queued.
  if (count > 10) return;
  const Json entry = {{"kind", "host_panic"},
                      {"message", "앱 내부 오류(panic) · " + texts.location},
                      {"count", 1},
                      {"context",
                       {{"mode", mode},
                        {"location", texts.location},
                        {"thread", texts.thread},
                        {"what", texts.what},
                        {"count", count}}}};
  (void)queue_reports(*state, Json::array({entry}));
}

}  // namespace

std::string panic_location_text(std::string_view file, std::uint_least32_t line) {
  std::string cleaned;
  bool first = true;
  const std::string shortened = shortened_path(std::string(file));
  for (const std::string_view piece : split(shortened, '/')) {
    cleaned += (first ? "" : "/") + clean_report_text(piece, 60);
    first = false;
  }
  cleaned += ":" + std::to_string(line);
  // The cut comes after the line number is added, so a long path can lose it: three pieces of 55
  // characters with two slashes make 167 before the number.
  return std::string(first_characters(cleaned, 120));
}

PanicTexts describe_panic(const Panic& fault) {
  const std::string thread = fault.thread.empty() ? "-" : fault.thread;
  const std::string location =
      fault.location ? panic_location_text(fault.location->file_name(), fault.location->line()) : "-";
  return {location, what_text(fault), std::string(first_characters(thread, 40))};
}

namespace {

// Logs and queues the panic once per thread at a time, then hands it on to the hook that was there before.
void panic_hook(const PanicHandler& previous, const Panic& fault) {
  if (!inside_hook) {
    inside_hook = true;
    try {
      report(fault);
    } catch (...) {
      // A report that fails must not hide the panic it was about.
    }
    inside_hook = false;
  }
  if (previous) previous(fault);
}

}  // namespace

void install_panic_reports() {
  // The previous handler is known only once the new one is set, so the lambda shares a holder that
  // is filled afterwards.
  auto previous = std::make_shared<PanicHandler>();
  *previous = set_panic_handler([previous](const Panic& fault) { panic_hook(*previous, fault); });
}

}  // namespace quorvane
