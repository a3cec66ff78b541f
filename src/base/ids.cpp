/*
 * Makes random UUIDs and checks written ones by reducing each accepted form to bare or hyphenated
 * lower-case digits. Only the shape is checked, not the version bits.
 */
#include "base/ids.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include "base/text.h"

namespace quorvane {

std::string new_uuid() { return boost::uuids::to_string(boost::uuids::random_generator()()); }

std::string new_compact_uuid() { return replace_all(new_uuid(), "-", ""); }

bool is_canonical_uuid(std::string_view text) {
  constexpr std::size_t group_lengths[] = {8, 4, 4, 4, 12};
  // A missing or extra group fails too, as the two ranges must have equal length.
  return std::ranges::equal(split(text, '-'), group_lengths, is_lower_hex);
}

bool is_uuid(std::string_view text) {
  constexpr std::string_view urn = "urn:uuid:";
  const std::string lowered = to_ascii_lower(text);
  if (text.starts_with(urn)) return is_canonical_uuid(lowered.substr(urn.size()));
  // The two braces are different characters, so the text has at least two and the subtraction
  // cannot wrap.
  if (text.starts_with('{') && text.ends_with('}')) return is_canonical_uuid(lowered.substr(1, text.size() - 2));
  return is_lower_hex(lowered, 32) || is_canonical_uuid(lowered);
}

}  // namespace quorvane
