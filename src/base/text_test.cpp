/*
 * Checks the text helpers on strings whose byte, code point and UTF-16 lengths all differ, and
 * with them the identifier and clock helpers.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include "base/clock.h"
#include "base/ids.h"

namespace quorvane {
namespace {

TEST(Text, CountsAndCutsWholeCharacters) {
  constexpr std::string_view text = "aé뱅🎲";
  EXPECT_EQ(encode_utf8(decode_utf8(text)), text);
  EXPECT_EQ(count_characters(text), 4U);
  EXPECT_EQ(count_utf16_units(text), 5U);
  EXPECT_EQ(first_characters(text, 3), "aé뱅");
  // The characters take 1, 2, 3 and 4 bytes, so five bytes would end inside 뱅 and the cut falls
  // back to the 3 bytes of "aé".
  EXPECT_EQ(first_bytes(text, 5), "aé");
  EXPECT_EQ(trim("\u3000 뱅 커\u00A0\n"), "뱅 커");
  EXPECT_EQ(trim(" \t"), "");
  // Overlong forms, a surrogate, a value above U+10FFFF, a cut sequence and a lone continuation
  // byte.
  for (const char* broken : {"\xC0\x80", "\xE0\x80\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xEB\xB1", "\x80"}) {
    EXPECT_FALSE(is_valid_utf8(broken));
  }
}

TEST(Text, ReadsOnlyWholeIntegersThatFit) {
  EXPECT_EQ(parse_integer<std::uint32_t>("+12"), 12U);
  // 4294967296 is 2^32, one more than the type holds.
  for (const char* text : {"", "+", "-1", "12a", " 1", "4294967296"}) EXPECT_FALSE(parse_integer<std::uint32_t>(text));
  EXPECT_FALSE(parse_integer<int>("+-1"));
}

TEST(Ids, TellsTheCanonicalFormFromTheOthers) {
  const std::string id = new_uuid();
  EXPECT_TRUE(is_canonical_uuid(id));
  for (const std::string& other : {new_compact_uuid(), "{" + id + "}", "urn:uuid:" + id, "A" + id.substr(1)}) {
    EXPECT_TRUE(is_uuid(other) && !is_canonical_uuid(other)) << other;
  }
  EXPECT_FALSE(is_uuid(id + "0"));
}

TEST(Clock, WritesUtcWithMilliseconds) { EXPECT_EQ(format_rfc3339(1'709'251'199'007), "2024-02-29T23:59:59.007Z"); }

}  // namespace
}  // namespace quorvane
