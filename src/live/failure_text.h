#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvane {

// A failure text fit for a report: only its first 4,096 bytes are looked at, every address in it is cut down to its
// scheme and host, secrets are redacted, and at most `limit` characters remain; "-" when nothing does.
std::string sanitize_failure_text(std::string_view text, std::size_t limit);

}  // namespace quorvane
