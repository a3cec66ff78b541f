/*
 * Runs each test twice, once on system_files() and once on FakeFiles, so that both must give the
 * same results and error kinds. SetUp makes the folder and its "inner" subfolder through the
 * implementation under test, which gives the fake its folders too.
 */
#include "platform/files.h"

#include <gtest/gtest.h>

#include "platform/testing/fake_files.h"
#include "platform/testing/temporary_folder.h"

namespace quorvane {
namespace {

// Gives "none" on success, so a call that should have failed shows up as a plain mismatch of
// names.
template <typename T>
std::string_view error_kind(const IoResult<T>& result) {
  return result ? "none" : result.error().kind;
}

// The fake is held to the same promises as the real disk.
class FilesTest : public testing::TestWithParam<std::string_view> {
 protected:
  void SetUp() override { ASSERT_TRUE(files.create_directories(folder / "inner")); }

  TemporaryFolder temporary;
  // Members are initialised in the order they are declared, so `temporary` must stay above this
  // reference and `fake` above `files`.
  const Path& folder = temporary.path;
  FakeFiles fake;
  Files& files = GetParam() == "real" ? system_files() : fake;
};

TEST_P(FilesTest, NeverOverwritesUnasked) {
  ASSERT_TRUE(files.create_flushed(folder / "첫째", "one"));
  ASSERT_TRUE(files.write(folder / "second", "two"));
  EXPECT_EQ(error_kind(files.create_flushed(folder / "첫째", "other")), io_kind::already_exists);
  EXPECT_EQ(error_kind(files.rename(folder / "second", folder / "첫째", Overwrite::refuse)), io_kind::already_exists);
  EXPECT_EQ(files.read(folder / "첫째", 100), "one");

  ASSERT_TRUE(files.rename(folder / "second", folder / "첫째", Overwrite::replace));
  EXPECT_EQ(files.read(folder / "첫째", 100), "two");
  EXPECT_EQ(error_kind(files.status(folder / "second")), io_kind::not_found);
}

TEST_P(FilesTest, AppendsCopiesAndReadsUpToALimit) {
  ASSERT_TRUE(files.append(folder / "log", std::string(40'000, 'a')));
  ASSERT_TRUE(files.append(folder / "log", "bc"));
  ASSERT_TRUE(files.copy(folder / "log", folder / "inner" / "copy"));
  // The copy holds 40,002 bytes, so this limit cuts off just the final "c"; the length also takes
  // the real reader through several fills of its 16,384-byte buffer.
  EXPECT_EQ(files.read(folder / "inner" / "copy", 40'001), std::string(40'000, 'a') + "b");
  EXPECT_EQ(files.status(folder / "log").value().size, 40'002U);
  EXPECT_EQ(error_kind(files.append(folder / "none" / "log", "a")), io_kind::not_found);

  ASSERT_TRUE(files.remove(folder / "log"));
  const auto entries = files.list(folder).value();
  // The copy in "inner" is not counted: a listing does not go down into subfolders.
  ASSERT_EQ(entries.size(), 1U);
  EXPECT_EQ(entries[0].name, "inner");
  EXPECT_EQ(entries[0].kind, FileKind::directory);
}

TEST_P(FilesTest, GivesALockToOneHolderAtATime) {
  auto first = files.lock(folder / "lock");
  ASSERT_TRUE(first);
  EXPECT_EQ(error_kind(files.lock(folder / "lock")), io_kind::would_block);
  // Destroying the lock object is what releases the lock; the file itself stays, and locking it
  // again must work.
  first->reset();
  EXPECT_TRUE(files.lock(folder / "lock"));
}

INSTANTIATE_TEST_SUITE_P(Disks, FilesTest, testing::Values("real", "fake"));

}  // namespace
}  // namespace quorvane
