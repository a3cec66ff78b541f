#pragma once

#include <string>
#include <string_view>

namespace quorvane {

// A version 4 UUID from the system's random source, in its canonical form: lower case, with hyphens.
std::string new_uuid();
// The same as 32 digits without hyphens.
std::string new_compact_uuid();

bool is_canonical_uuid(std::string_view text);
// Any written form in either case: 32 digits, hyphenated, braced, or after "urn:uuid:".
bool is_uuid(std::string_view text);

}  // namespace quorvane
