/*
 * Checks that paths convert between UTF-8 and UTF-16 without loss, that malformed narrow text is
 * refused, and that `narrowed_name` keeps a name with a lone surrogate distinguishable. The last
 * test also creates such a file on the real disk and is skipped where the file system refuses it.
 */
#include <gtest/gtest.h>

#include <system_error>

#include "base/text.h"
#include "platform/files.h"
#include "platform/testing/temporary_folder.h"
#include "platform/wide_text_win32.h"

namespace quorvane {
namespace {

// Narrow text in paths is UTF-8 here, as on POSIX, beyond the Basic Multilingual Plane too.
TEST(TextEncoding, NarrowPathsAreUtf8BothWays) {
  // The emoji U+1F600 is four bytes in UTF-8 but two UTF-16 units: 0x1F600 - 0x10000 is 0xF600,
  // which gives 0xD83D and 0xDE00.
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
  // In turn: a byte that starts no sequence, a sequence cut short, an encoded surrogate (U+D800),
  // and "/" in an overlong form of two bytes.
  for (const std::string invalid : {"\xff", "a\xc3", "\xed\xa0\x80", "\xc0\xaf"}) {
    EXPECT_THROW((void)Path(invalid), std::system_error) << testing::PrintToString(invalid);
  }
  EXPECT_THROW((void)Path(std::wstring(1, L'\xd800')).string(), std::system_error) << "a lone surrogate";
}

// A name that UTF-8 cannot hold must not be listed as another, valid one, which a reader would then open.
TEST(TextEncoding, ListsANameWithALoneSurrogateAsNoUtf8) {
  // The literals are split because a hex escape takes every hex digit that follows, so the "a"
  // would become part of it.
  EXPECT_EQ(narrowed_name(L"\xd800"
                          L"a"),
            "\xed\xa0\x80"
            "a");
  EXPECT_EQ(narrowed_name(L"\U0001F600 주문"), "\xf0\x9f\x98\x80 주문");
  TemporaryFolder folder;
  const std::wstring lone = folder.path.native() + L"\\\xd800.json";
  Handle file(::CreateFileW(lone.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) GTEST_SKIP() << "this file system refuses the name";
  // The share mode 0 keeps others from opening or deleting the file while the handle is held, so
  // it is given up before the folder is listed and removed.
  file = Handle();
  ASSERT_TRUE(system_files().write(folder.path / "주문.json", "{}"));
  std::vector<std::string> names;
  for (const DirectoryEntry& entry : system_files().list(folder.path).value()) names.push_back(entry.name);
  std::ranges::sort(names);
  ASSERT_EQ(names.size(), 2U);
  EXPECT_EQ(names[0], "\xed\xa0\x80.json");
  EXPECT_FALSE(is_valid_utf8(names[0]));
  EXPECT_EQ(names[1], "주문.json");
}

}  // namespace
}  // namespace quorvane
