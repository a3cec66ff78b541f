#include "live/failure_text.h"

#include "base/text.h"
#include "reports/report_text.h"

namespace quorvane {
namespace {

constexpr std::size_t looked_at_bytes = 4096;

bool is_scheme_character(char c) { return is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.'; }
// Where an address written in running text ends.
bool ends_address(char c) {
  return static_cast<unsigned char>(c) <= ' ' || c == '"' || c == '\'' || c == '<' || c == '>' || c == ')' ||
         c == ']' || c == ',' || c == ';';
}
bool ends_host(char c) { return ends_address(c) || c == '/' || c == '?' || c == '#' || c == ':' || c == '@'; }

// "https://casino.test/a?b" becomes "https://casino.test".
std::string without_address_details(std::string_view text) {
  std::string kept;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t mark = text.find("://", at);
    if (mark == std::string_view::npos) break;
    std::size_t scheme = mark;
    while (scheme > at && is_scheme_character(text[scheme - 1])) --scheme;
    if (scheme == mark || !is_ascii_letter(text[scheme])) {
      kept.append(text.substr(at, mark + 3 - at));
      at = mark + 3;
      continue;
    }
    std::size_t end = mark + 3;
    // Credentials before the host are dropped with the rest.
    const std::size_t address_end = [&] {
      std::size_t stop = end;
      while (stop < text.size() && !ends_address(text[stop])) ++stop;
      return stop;
    }();
    if (const std::size_t user = text.substr(end, address_end - end).rfind('@'); user != std::string_view::npos) {
      end += user + 1;
    }
    std::size_t host_end = end;
    while (host_end < address_end && !ends_host(text[host_end])) ++host_end;
    kept.append(text.substr(at, mark + 3 - at)).append(text.substr(end, host_end - end));
    at = address_end;
  }
  kept.append(text.substr(at));
  return kept;
}

}  // namespace

std::string sanitize_failure_text(std::string_view text, std::size_t limit) {
  std::string cleaned = clean_report_text(without_address_details(first_bytes(text, looked_at_bytes)), limit);
  return cleaned.empty() ? "-" : cleaned;
}

}  // namespace quorvane
