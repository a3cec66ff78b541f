#include "evolution/upkeep/upkeep_status.h"

#include <gtest/gtest.h>

#include <limits>

namespace quorvane {
namespace {

TEST(UpkeepStatusTest, DecodesTheStatusTextOrNothing) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"("null")", "none"},
      {R"("{\"gate\":\"off\",\"expired\":true}")", "off/expired"},
      {R"({"gate":"ready","desired":3})", "ready/"},
      {R"([true,false,"pending"])", "pending/"},
      {R"("{\"gate\":\"a\",\"gate\":\"b\"}")", "undecodable"},
      {R"("{\"balanceAmount\":12345.5}")", "undecodable"},
      {R"("{\"idleMs\":-1}")", "undecodable"},
      {R"("{\"rooms\":4294967296}")", "undecodable"},
      {R"("{\"expired\":\"yes\"}")", "undecodable"},
  };
  for (const auto& [reply, read] : cases) {
    const std::optional<std::optional<Upkeep>> decoded = decode_upkeep_reply(reply);
    const std::string got = !decoded    ? "undecodable"
                            : !*decoded ? "none"
                                        : (*decoded)->gate + "/" + ((*decoded)->expired ? "expired" : "");
    EXPECT_EQ(got, read) << reply;
  }
  EXPECT_EQ(optional_ms_text(std::nullopt), "-");
  EXPECT_EQ(optional_ms_text(0), "0");
  EXPECT_EQ(optional_ms_text(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615");
}

}  // namespace
}  // namespace quorvane
