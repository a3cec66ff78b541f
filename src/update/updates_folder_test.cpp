/*
 * Checks the path, installer name and version helpers with literal inputs, and also how
 * split_os_failure takes a failure text apart. The refused inputs matter as much as the accepted
 * ones, because they fix where matching is exact and which numbers are out of range.
 */
#include "update/updates_folder.h"

#include <gtest/gtest.h>

#include "update/keeper_copy.h"

namespace quorvane {
namespace {

TEST(UpdatesFolder, IsKnownByItsLastThreeNamesExactly) {
  EXPECT_TRUE(is_updates_dir("/home/u/.local/share/Quorvane/Desktop/updates", Edition::main));
  // The trailing separator adds an empty component, which must not shift the last three names.
  EXPECT_TRUE(is_updates_dir("/home/u/.local/share/Quorvane/Desktop/updates/", Edition::main));
  EXPECT_FALSE(is_updates_dir("/home/u/.local/share/Quorvane/Desktop/updates", Edition::sibling));
  EXPECT_TRUE(is_updates_dir("/x/Tarnwick/Desktop/updates", Edition::sibling));
  EXPECT_FALSE(is_updates_dir("/x/quorvane/desktop/updates", Edition::main));
  EXPECT_FALSE(is_updates_dir("updates", Edition::main));
  EXPECT_EQ(updates_dir("/lad", Edition::sibling), Path("/lad/Tarnwick/Desktop/updates"));
  // The edition is recognised in any letter case and with a trailing separator, whereas
  // is_updates_dir refuses the lower-case path above.
  EXPECT_EQ(edition_of_data_dir("/lad/TARNWICK/desktop/"), Edition::sibling);
  EXPECT_EQ(edition_of_data_dir("/lad/Quorvane/Desktop.Test"), Edition::main);
}

TEST(InstallerNames, GiveTheirVersion) {
  EXPECT_EQ(installer_version("Quorvane-Windows-0.20.128-https-setup.exe"), "0.20.128");
  EXPECT_EQ(installer_version("Quorvane-Windows-0.20.128"), "0.20.128");
  EXPECT_EQ(installer_version("Tarnwick-Windows-1.2.3-x"), "1.2.3");
  // In turn: no version at all, a prefix in the wrong case, letters in the version piece because
  // no "-" ends it, no known prefix, and 21 digits where 20 are allowed.
  for (const char* none : {"Quorvane-Windows-", "quorvane-windows-1.2.3-x", "Tarnwick-Windows-1.2.3.exe", "setup.exe",
                           "Quorvane-Windows-111111111111111111111-x"}) {
    EXPECT_EQ(installer_version(none), "-") << none;
  }
  EXPECT_EQ(parse_release_version("0.20.128"), (std::array<std::uint32_t, 3>{0, 20, 128}));
  EXPECT_EQ(parse_release_version("+1.2.3"), (std::array<std::uint32_t, 3>{1, 2, 3}));
  // 4294967296 is one more than an unsigned 32-bit number can hold.
  for (const char* none : {"0.20", "0.20.128.1", "0.20.x", "0..1", "1.2.4294967296", "1.2.-3"}) {
    EXPECT_EQ(parse_release_version(none), std::nullopt) << none;
  }
}

TEST(PathTexts, HideTheLocalDataFolder) {
  // The path carries the extended-length prefix and the folder does not, so the prefix has to go
  // before the two are compared.
  EXPECT_EQ(log_path_text("C:\\Users\\u\\AppData\\Local",
                          "\\\\?\\C:\\Users\\u\\AppData\\Local\\Quorvane\\Desktop\\updates\\a.exe"),
            "%LOCALAPPDATA%\\Quorvane\\Desktop\\updates\\a.exe");
  EXPECT_EQ(log_path_text("/home/u/.local/share", "/home/u/.local/share/Quorvane/a.exe"),
            "%LOCALAPPDATA%/Quorvane/a.exe");
  EXPECT_EQ(log_path_text("/home/u/.local/share", "/opt/a.exe"), "/opt/a.exe");
}

TEST(SplitOsFailure, ReadsTheStepAndTheCode) {
  EXPECT_EQ(split_os_failure("keeper_dir:os5"), (SplitFailure{"keeper_dir", 5}));
  // A text without a step gets "spawn". One without an "os" part is kept whole as the step, and a
  // code that is not a number or is too large leaves the code empty while the step survives.
  EXPECT_EQ(split_os_failure("os2"), (SplitFailure{"spawn", 2}));
  EXPECT_EQ(split_os_failure("os"), (SplitFailure{"spawn", std::nullopt}));
  EXPECT_EQ(split_os_failure("rename:osx"), (SplitFailure{"rename", std::nullopt}));
  EXPECT_EQ(split_os_failure("disk full"), (SplitFailure{"disk full", std::nullopt}));
  EXPECT_EQ(split_os_failure("a:os-3"), (SplitFailure{"a", -3}));
  EXPECT_EQ(split_os_failure("a:os99999999999"), (SplitFailure{"a", std::nullopt}));
}

}  // namespace
}  // namespace quorvane
