/*
 * Sorts the end of a connection host into a kind and keeps the parts of its error output that
 * reports need. `classify_host_exit` tries the evidence from the most to the least specific, and
 * the first source that decides wins. `ErrorOutput` keeps the start and the end of the stream
 * separately, so memory stays bounded however much the host writes.
 */
#include "bridge/exit_analysis.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/text.h"
#include "bridge/exit_rules.h"

namespace quorvane {
namespace {

constexpr std::size_t head_bytes = 4'096;
constexpr std::size_t tail_bytes = 8'192;

// The byte limits can split a character, so the kept bytes are decoded and encoded again before
// use as text.
std::string lossy(std::string_view bytes) { return encode_utf8(decode_utf8(bytes)); }

// `skip_first` drops the first piece whether or not it is blank, because after a cut it may be the
// rest of a line.
std::vector<std::string> non_empty_lines(std::string_view text, bool skip_first) {
  std::vector<std::string> lines;
  for (const std::string_view piece : split(text, '\n')) {
    if (std::exchange(skip_first, false)) continue;
    const std::string_view line = trim(piece);
    if (!line.empty()) lines.emplace_back(line);
  }
  return lines;
}

std::optional<HostExitKind> kind_of_start_error(const IoError& error) {
  if (error.kind == io_kind::not_found) return HostExitKind::files_missing;
  // Tested before `permission_denied`, so a listed system code decides even when the error also
  // has that kind.
  if (error.os_code && std::ranges::find(exit_rules::app_control_start_errors, *error.os_code) !=
                           exit_rules::app_control_start_errors.end()) {
    return HostExitKind::app_control;
  }
  if (error.kind == io_kind::permission_denied) return HostExitKind::blocked;
  return std::nullopt;
}

std::optional<HostExitKind> kind_of_output(std::string_view output) {
  const std::string lowered = to_ascii_lower(output);
  // The first matching phrase wins, so the order of the rules matters, and phrases must be in
  // lower case to match.
  for (const auto& rule : exit_rules::phrase_rules) {
    if (contains(lowered, rule.phrase)) return rule.kind;
  }
  return std::nullopt;
}

std::optional<HostExitKind> kind_of_code(ExitCode code) {
  for (const auto& rule : exit_rules::code_rules) {
    if (code >= rule.first && code <= rule.last) return rule.kind;
  }
  return std::nullopt;
}

}  // namespace

HostExitKind classify_host_exit(const ExitEvidence& evidence) {
  if (evidence.missing_file) return HostExitKind::files_missing;
  // A start error settles the matter: without a rule for it the kind is unknown, and output and
  // exit code are not consulted.
  if (evidence.start_error) return kind_of_start_error(*evidence.start_error).value_or(HostExitKind::unknown);
  if (const auto said = kind_of_output(evidence.error_output)) return *said;
  if (evidence.exit_code) {
    if (const auto coded = kind_of_code(*evidence.exit_code)) return *coded;
  }
  if (!evidence.single_instance_held && !evidence.answered) return HostExitKind::already_running;
  return HostExitKind::unknown;
}

bool is_passing_start_error(const IoError& error) {
  return std::ranges::find(exit_rules::passing_start_errors, error.kind) != exit_rules::passing_start_errors.end();
}

std::string exit_code_hex(ExitCode code) { return fmt::format("0x{:08X}", code); }

std::int32_t signed_exit_code(ExitCode code) { return static_cast<std::int32_t>(code); }

void ErrorOutput::push(std::string_view bytes) {
  if (head_.size() < head_bytes) head_.append(bytes.substr(0, head_bytes - head_.size()));
  tail_.append(bytes.size() > tail_bytes ? bytes.substr(bytes.size() - tail_bytes) : bytes);
  // The second test catches a single large push: 9,000 bytes into an empty tail leave exactly
  // 8,192, yet 808 were lost.
  if (tail_.size() > tail_bytes || bytes.size() > tail_bytes) tail_cut_ = true;
  if (tail_.size() > tail_bytes) tail_.erase(0, tail_.size() - tail_bytes);
}

std::string ErrorOutput::first_line() const {
  const std::vector<std::string> lines = non_empty_lines(lossy(head_), false);
  return lines.empty() ? std::string() : lines.front();
}

std::vector<std::string> ErrorOutput::last_lines(std::size_t count) const {
  std::vector<std::string> lines = non_empty_lines(lossy(tail_), tail_cut_);
  if (lines.size() > count) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(count));
  return lines;
}

std::string ErrorOutput::tail() const {
  std::string text = lossy(tail_);
  // Without a line break `find` gives `npos`, and adding 1 wraps to 0, so nothing is erased.
  if (tail_cut_) text.erase(0, std::min(text.size(), text.find('\n') + 1));
  return text;
}

}  // namespace quorvane
