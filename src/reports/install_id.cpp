/*
 * Gives the installation one lasting UUID: a stored value in a known form is brought to canonical
 * form, and anything else is replaced by a new one. A once-flag guards the work and the state
 * keeps the result, so later calls do not touch the disk.
 */
#include "reports/install_id.h"

#include <algorithm>

#include "base/ids.h"
#include "base/text.h"
#include "reports/failure.h"
#include "reports/report_queue.h"
#include "reports/report_text.h"

namespace quorvane {
namespace {

// The hyphenated lower-case form of a UUID in any of its written forms, unless it is the nil UUID.
std::optional<std::string> canonical_uuid(std::string_view text) {
  if (!is_uuid(text)) return std::nullopt;
  std::string digits;
  // The prefix goes before the digits are collected, because the d of "uuid" is itself a hex
  // letter and would make 33 of them.
  const std::string lower =
      to_ascii_lower(text.starts_with("urn:uuid:") || text.starts_with("URN:UUID:") ? text.substr(9) : text);
  for (const char c : lower) {
    if (is_ascii_digit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f')) digits += c;
  }
  if (digits.size() != 32 || std::ranges::all_of(digits, [](char c) { return c == '0'; })) return std::nullopt;
  return digits.substr(0, 8) + "-" + digits.substr(8, 4) + "-" + digits.substr(12, 4) + "-" + digits.substr(16, 4) +
         "-" + digits.substr(20);
}

std::string load_or_make(ReportState& state) {
  const Path path = state.data_dir / "install-id";
  if (const auto text = read_text_limited(state.files, path, 4096)) {
    if (auto id = canonical_uuid(trim(*text))) return std::move(*id);
  }
  std::string id = new_uuid();
  if (const auto written = write_file_atomic(state.files, state.clock, path, id); !written) {
    const IoErrorDetail detail = io_error_detail(written.error());
    record_failure("report_send", "install_id", detail.kind, {{"os", detail.os_code ? Json(*detail.os_code) : Json()}});
  }
  // If the write failed, this identifier lasts only as long as the state that caches it.
  return id;
}

}  // namespace

std::string install_id(ReportState& state) {
  std::call_once(state.install_id_once, [&] { state.cached_install_id = load_or_make(state); });
  return state.cached_install_id;
}

}  // namespace quorvane
