#include <gtest/gtest.h>

#include <system_error>

#include "platform/files.h"

namespace quorvane {
namespace {

// Narrow text in paths is UTF-8 here, as on POSIX, beyond the Basic Multilingual Plane too.
TEST(TextEncoding, NarrowPathsAreUtf8BothWays) {
  const std::pair<std::string, std::wstring> cases[] = {
      {"plain.txt", L"plain.txt"},
      {"업데이트 100% & co", L"\uc5c5\ub370\uc774\ud2b8 100% & co"},
      {"caf\xc3\xa9", L"caf\u00e9"},
      {"\xf0\x9f\x98\x80 smile", L"\U0001F600 smile"},
  };
  for (const auto& [narrow, wide] : cases) {
    const Path path(narrow);
    EXPECT_EQ(path.native(), wide) << narrow;
    EXPECT_EQ(path.string(), narrow);
    EXPECT_EQ(Path(wide).string(), narrow);
  }
}

TEST(TextEncoding, RefusesWhatIsNotUtf8) {
  for (const std::string invalid : {"\xff", "a\xc3", "\xed\xa0\x80", "\xc0\xaf"}) {
    EXPECT_THROW((void)Path(invalid), std::system_error) << testing::PrintToString(invalid);
  }
  EXPECT_THROW((void)Path(std::wstring(1, L'\xd800')).string(), std::system_error) << "a lone surrogate";
}

}  // namespace
}  // namespace quorvane
