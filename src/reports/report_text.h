#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "platform/files.h"

namespace quorvane {

// Replaces the user's home folder (USERPROFILE, and HOME where it is set), credentials after their keywords and long
// token-like runs.
std::string redact_text(std::string_view text);
// The same with the home folders given.
std::string redact_text(std::string_view text, const std::vector<std::string>& home_folders);
// The last component of a path when it is a plain file name of 1 to 128 bytes that does not begin with ".".
std::optional<std::string> safe_file_name(std::string_view path);

// Bounded, redacted, without control characters, trimmed; possibly empty. `limit` counts characters.
std::string clean_report_text(std::string_view text, std::size_t limit);
// At most `count` non-empty texts, each cleaned with the limit 200.
std::vector<std::string> clean_report_lines(const std::vector<std::string>& texts, std::size_t count);
// At most 16 members with safe names and scalar values; each refused member is recorded as a failure.
Json clean_report_context(const Json& object);
// A short name or id fit for a report, or nothing when it is empty or looks like a credential.
std::optional<std::string> clean_context_value(const Json& value);

// The whole file as UTF-8 text; `invalid_data` when it is longer than `limit` bytes or not UTF-8.
IoResult<std::string> read_text_limited(Files& files, const Path& path, std::size_t limit);

}  // namespace quorvane
