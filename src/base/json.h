#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace quorvane {

// Objects keep their members in ascending byte order. Beware that `Json x{value}` makes an array: write `= value`.
using Json = nlohmann::json;
// Objects keep their members in the order they were added, for a value whose order is part of its form. Converts to
// and from `Json` (which sorts the members again).
using OrderedJson = nlohmann::ordered_json;

struct JsonError {
  std::string message;
  std::size_t line = 1;
  std::size_t column = 0;
};

// Reads one JSON value, or nothing at all. On top of the grammar it refuses a repeated key ("duplicate property"),
// more than `max_depth` nested arrays and objects ("JSON too deep") and a number too large to be finite ("invalid
// number"). Integers stay exact to 64 bits.
Result<Json, JsonError> parse_json_strict(std::string_view text, std::size_t max_depth);

// Compact text, which is also a valid script literal. Bytes that are not UTF-8 become U+FFFD; it never throws.
std::string to_json_text(const Json& value);
// The size in bytes of `to_json_text(value)`, without the text being kept.
std::size_t json_text_size(const Json& value);

// The member, or null when `object` is not an object or has no such member.
const Json& member(const Json& object, std::string_view key);

// A view into `value` when it is a string.
std::optional<std::string_view> as_text(const Json& value);

}  // namespace quorvane
