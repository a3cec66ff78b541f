/*
 * Pins down what the strict reader refuses and where it points, that the size count agrees with
 * the writer, and how records map to JSON. The record tests declare two small types, one nested in
 * the other, whose `fields()` drive both reading and writing. Most checks are tables of input and
 * expected message or key path, where a new case is one more row.
 */
#include "base/json.h"

#include <gtest/gtest.h>

#include "base/record.h"

namespace quorvane {
namespace {

using namespace std::string_view_literals;

TEST(StrictJson, RefusesTheWholeText) {
  const std::tuple<std::string_view, std::size_t, std::string_view> cases[] = {
      {"7", 0, ""},
      {"{}", 0, "JSON too deep"},
      {"[[1]] \r\n", 2, ""},
      {"[[[1]]]", 2, "JSON too deep"},
      {R"([{"a":1},{"a":1}])", 2, ""},
      {R"({"a":1,"\u0061":)", 2, "duplicate property"},
      {"1e999", 1, "invalid number"},
      {" ", 1, "invalid JSON"},
      {"1 2", 1, "invalid JSON"},
      {"[1,]", 1, "invalid JSON"},
      {"1\0 2"sv, 1, "invalid JSON"},
      {"\xEF\xBB\xBF{}", 1, "invalid JSON"},
  };
  for (const auto& [text, depth, message] : cases) {
    const auto parsed = parse_json_strict(text, depth);
    EXPECT_EQ(parsed ? "" : parsed.error().message, message) << text;
  }
  const JsonError error = parse_json_strict("{\"a\":1,\n \"a\":2}", 1).error();
  EXPECT_EQ(std::pair(error.line, error.column), std::pair(std::size_t{2}, std::size_t{4}));
}

TEST(StrictJson, KeepsIntegersExact) {
  // The last number is one above the largest unsigned 64-bit value, so it is held as a
  // floating-point number and does not read as an integer.
  const Json numbers = *parse_json_strict("[18446744073709551615,-9223372036854775808,18446744073709551616]", 1);
  EXPECT_EQ(read_json<std::uint64_t>(numbers[0]), UINT64_MAX);
  EXPECT_FALSE(read_json<std::int64_t>(numbers[0]));
  EXPECT_EQ(read_json<std::int64_t>(numbers[1]), INT64_MIN);
  EXPECT_FALSE(read_json<std::uint64_t>(numbers[2]));
}

// The count must match the text byte for byte, escapes and replaced bytes included: a batch's bound is checked on it.
TEST(JsonText, SizeIsThatOfTheText) {
  const Json values[] = {
      Json(),
      Json::parse(R"({"b":[1,-2.5,1e300,true,null],"a":{"z":"\"\\\n\u0001"}})"),
      Json("한글 \u2028 ✓"),
      Json(std::string("bad \xff\xfe byte")),
      Json::array({Json::object(), Json::array(), ""}),
  };
  for (const Json& value : values) EXPECT_EQ(json_text_size(value), to_json_text(value).size()) << to_json_text(value);
}

enum class Side { player, banker };
// The names follow the order of the enumerators, so "B" is `banker`.
constexpr auto enum_names(Side) { return std::array{"P", "B"}; }

struct Stake {
  Side side{};
  std::uint8_t chips = 0;

  // Makes "tip" an error in a stake, while a slip, which does not set this, passes over "other".
  static constexpr auto unknown_keys = UnknownKeys::refuse;
  static constexpr auto fields() { return std::tuple{field("side", &Stake::side), field("chips", &Stake::chips)}; }
};

struct Slip {
  std::vector<Stake> stakes;
  std::optional<std::string> round;
  std::optional<bool> paid;

  // `round` may be null but its key must be there, whereas an empty `paid` is left out when
  // written.
  static constexpr auto fields() {
    return std::tuple{field("stakes", &Slip::stakes), field("round", &Slip::round, Presence::required),
                      field("paid", &Slip::paid, Presence::omitted_when_null)};
  }
};

TEST(Record, IsWrittenInTheOrderOfItsFields) {
  const auto slip = parse_record<Slip>(R"({"round":null,"other":1,"stakes":[{"chips":3,"side":"B"}]})");
  // The record text keeps the order of `fields()`, with "stakes" first. Going through `Json` sorts
  // the keys, so the next line expects "round" first.
  EXPECT_EQ(record_text(slip.value()), R"({"stakes":[{"side":"B","chips":3}],"round":null})");
  EXPECT_EQ(to_json_text(write_json(*slip)), R"({"round":null,"stakes":[{"chips":3,"side":"B"}]})");
}

TEST(Record, NamesTheKeyThatDoesNotFit) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"stakes":[]})", "round"},
      {R"({"stakes":[],"round":"1","paid":0})", "paid"},
      {R"({"stakes":[{"side":"T","chips":1}]})", "stakes.side"},
      {R"({"stakes":[{"side":"P","chips":256}]})", "stakes.chips"},
      {R"({"stakes":[{"side":"P","chips":1.0}]})", "stakes.chips"},
      {R"({"stakes":[{"side":"P","chips":1,"tip":1}]})", "stakes.tip"},
      {"[]", ""},
  };
  for (const auto& [text, path] : cases) {
    const auto slip = parse_record<Slip>(text);
    // The path joins nested keys with dots and gives no array index. It is empty when the top
    // value itself is of the wrong kind.
    EXPECT_EQ(slip ? "accepted" : slip.error(), path) << text;
  }
}

}  // namespace
}  // namespace quorvane
