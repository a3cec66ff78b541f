/*
 * Decodes, measures, cuts and checks UTF-8 text. `first_character` is the one decoder: the
 * counting, trimming and decoding functions step through the text by the byte count it returns. A
 * malformed byte counts as one replacement character of one byte, so every step makes progress and
 * no input stops a scan. Functions that return a `string_view` point into their argument, which
 * must outlive the result.
 */
#include "base/text.h"

#include <algorithm>

namespace quorvane {
namespace {

struct Character {
  char32_t value;
  std::size_t bytes;
  bool valid = true;
};

constexpr Character invalid_byte{U'\uFFFD', 1, false};

bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0U) == 0x80; }

// `text` must not be empty.
Character first_character(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text.front());
  if (lead < 0x80) return {lead, 1};
  const std::size_t bytes = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  // 0x80 to 0xBF are continuation bytes, and 0xC0 and 0xC1 could only begin an overlong pair,
  // which is why the check for overlong forms below skips two bytes.
  if (lead < 0xC2 || lead > 0xF4 || text.size() < bytes) return invalid_byte;

  // The mask keeps the lead's payload, and each later byte adds six bits. For E2 82 AC the lead
  // gives 2, then 0x82, then 0x20AC, the euro sign.
  char32_t value = lead & (0x7FU >> bytes);
  for (const char byte : text.substr(1, bytes - 1)) {
    if (!is_continuation(byte)) return invalid_byte;
    value = value << 6U | (static_cast<unsigned char>(byte) & 0x3FU);
  }
  const bool overlong = (bytes == 3 && value < 0x800) || (bytes == 4 && value < 0x10000);
  const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
  if (overlong || surrogate || value > 0x10FFFF) return invalid_byte;
  return {value, bytes};
}

// The sum of `weight` over the characters of `text`.
template <typename Weight>
std::size_t sum_over(std::string_view text, Weight weight) {
  std::size_t sum = 0;
  while (!text.empty()) {
    const Character character = first_character(text);
    sum += weight(character);
    text.remove_prefix(character.bytes);
  }
  return sum;
}

char lower(char c) { return is_ascii_upper(c) ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool is_white_space(char32_t c) {
  // Together with the ranges below this covers tab to carriage return and the Unicode spaces, but
  // not the zero-width space U+200B.
  constexpr std::u32string_view singles = U" \u0085\u00A0\u1680\u2028\u2029\u202F\u205F\u3000";
  return (c >= '\t' && c <= '\r') || (c >= 0x2000 && c <= 0x200A) || singles.find(c) != std::u32string_view::npos;
}

std::u32string decode_utf8(std::string_view text) {
  std::u32string characters;
  while (!text.empty()) {
    const Character character = first_character(text);
    characters += character.value;
    text.remove_prefix(character.bytes);
  }
  return characters;
}

std::string encode_utf8(std::u32string_view characters) {
  std::string text;
  for (const char32_t c : characters) {
    unsigned following = c < 0x80 ? 0 : c < 0x800 ? 1 : c < 0x10000 ? 2 : 3;
    // Shifting leaves the length marker in the low byte: 0xC0, 0xE0 or 0xF0 for one, two or three
    // following bytes; the cast drops the rest. U+20AC has two, so its lead is 0xE0 | 2 = 0xE2,
    // and 0x82 and 0xAC follow. ASCII has no marker.
    const unsigned lead_bits = following == 0 ? 0 : 0xFF80U >> following;
    text += static_cast<char>(lead_bits | c >> (6 * following));
    while (following-- > 0) text += static_cast<char>(0x80U | (c >> (6 * following) & 0x3FU));
  }
  return text;
}

bool is_valid_utf8(std::string_view text) {
  return sum_over(text, [](Character character) { return !character.valid; }) == 0;
}

std::size_t count_characters(std::string_view text) {
  return sum_over(text, [](Character) { return 1; });
}

std::size_t count_utf16_units(std::string_view text) {
  // Characters above U+FFFF take a surrogate pair in UTF-16.
  return sum_over(text, [](Character character) { return character.value > 0xFFFF ? 2 : 1; });
}

bool has_control_character(std::string_view text) {
  return sum_over(text, [](Character character) { return is_control(character.value); }) > 0;
}

std::string_view first_characters(std::string_view text, std::size_t count) {
  std::size_t end = 0;
  // Stops at the end of the text when it has fewer than `count` characters.
  for (; count > 0 && end < text.size(); --count) end += first_character(text.substr(end)).bytes;
  return text.substr(0, end);
}

// Steps back while the first byte left out is a continuation, so no character is split: one byte
// of a two-byte character gives an empty view.
std::string_view first_bytes(std::string_view text, std::size_t count) {
  while (count > 0 && count < text.size() && is_continuation(text[count])) --count;
  return text.substr(0, count);
}

// Scans forwards, as characters differ in width: `begin` stays at the first character that is not
// white space and `end` follows the last. For "  a b " they are 2 and 5. Text of white space alone
// leaves both at its end, which gives an empty view.
std::string_view trim(std::string_view text) {
  std::size_t begin = text.size();
  std::size_t end = text.size();
  for (std::size_t at = 0; at < text.size();) {
    const Character character = first_character(text.substr(at));
    if (!is_white_space(character.value)) {
      begin = std::min(begin, at);
      end = at + character.bytes;
    }
    at += character.bytes;
  }
  return text.substr(begin, end - begin);
}

std::string to_ascii_lower(std::string_view text) {
  std::string lowered(text);
  std::ranges::transform(lowered, lowered.begin(), lower);
  return lowered;
}

bool equals_ignoring_ascii_case(std::string_view left, std::string_view right) {
  return std::ranges::equal(left, right, {}, lower, lower);
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string replaced;
  // An empty `from` would match forever, so the text is then returned unchanged. Inserted text is
  // not searched again: replacing "aa" by "a" in "aaa" gives "aa".
  for (std::size_t at = 0; !from.empty() && (at = text.find(from)) != std::string_view::npos;) {
    replaced.append(text.substr(0, at)).append(to);
    text.remove_prefix(at + from.size());
  }
  return replaced.append(text);
}

// Keeps empty pieces, so n separators give n + 1 pieces: "a,,b" gives "a", "" and "b", and an
// empty text gives one empty piece.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  for (std::size_t at = 0; (at = text.find(separator)) != std::string_view::npos; text.remove_prefix(at + 1)) {
    pieces.push_back(text.substr(0, at));
  }
  pieces.push_back(text);
  return pieces;
}

bool is_identifier(std::string_view text, std::size_t max_length, std::string_view punctuation) {
  // Each byte of `punctuation` is allowed by itself, and `max_length` counts bytes.
  const auto allowed = [&](char c) { return is_ascii_alphanumeric(c) || contains(punctuation, {&c, 1}); };
  return !text.empty() && text.size() <= max_length && std::ranges::all_of(text, allowed);
}

bool is_digits(std::string_view text, std::size_t max_length) {
  return !text.empty() && text.size() <= max_length && std::ranges::all_of(text, is_ascii_digit);
}

bool is_lower_hex(std::string_view text, std::size_t length) {
  // The length must match exactly, and capital digits are refused.
  return text.size() == length && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace quorvane
