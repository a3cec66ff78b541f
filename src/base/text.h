#pragma once

#include <charconv>
#include <concepts>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// All text is UTF-8. A "character" is a code point; a byte that is not valid UTF-8 reads as U+FFFD.
namespace quorvane {

constexpr bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_upper(char32_t c) { return c >= 'A' && c <= 'Z'; }
constexpr bool is_ascii_lower(char32_t c) { return c >= 'a' && c <= 'z'; }
constexpr bool is_ascii_letter(char32_t c) { return is_ascii_upper(c) || is_ascii_lower(c); }
constexpr bool is_ascii_alphanumeric(char32_t c) { return is_ascii_letter(c) || is_ascii_digit(c); }
// U+0000 to U+001F and U+007F to U+009F.
constexpr bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }
// Unicode's White_Space property.
bool is_white_space(char32_t c);

std::u32string decode_utf8(std::string_view text);
std::string encode_utf8(std::u32string_view characters);
bool is_valid_utf8(std::string_view text);

std::size_t count_characters(std::string_view text);
std::size_t count_utf16_units(std::string_view text);
bool has_control_character(std::string_view text);

std::string_view first_characters(std::string_view text, std::size_t count);
// At most `count` bytes, never ending inside a character.
std::string_view first_bytes(std::string_view text, std::size_t count);
// Without Unicode white space at either end.
std::string_view trim(std::string_view text);

std::string to_ascii_lower(std::string_view text);
bool equals_ignoring_ascii_case(std::string_view left, std::string_view right);
bool contains(std::string_view text, std::string_view part);
std::string replace_all(std::string_view text, std::string_view from, std::string_view to);
// Keeps empty pieces, so there is always one more piece than separators.
std::vector<std::string_view> split(std::string_view text, char separator);

// 1 to `max_length` characters, each an ASCII letter, a digit or one of `punctuation`.
bool is_identifier(std::string_view text, std::size_t max_length, std::string_view punctuation = "_-");
// 1 to `max_length` ASCII digits.
bool is_digits(std::string_view text, std::size_t max_length);
bool is_lower_hex(std::string_view text, std::size_t length);

// The whole text as a decimal number with an optional sign; nothing when it is not one or does not fit.
template <std::integral Integer>
std::optional<Integer> parse_integer(std::string_view text) {
  if (text.starts_with('+') && !text.starts_with("+-")) text.remove_prefix(1);
  Integer value{};
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc{} || stop != end) return std::nullopt;
  return value;
}

}  // namespace quorvane
