#include <windows.h>

#include <gtest/gtest.h>

#include "platform/native_files.h"

namespace quorvane {
namespace {

// A listing passes over links and junctions, so that nothing is read twice or outside its folder, but a file that
// the system keeps deduplicated or in the cloud is a file like any other, and must be read.
TEST(FilesListing, TakesOnlyReparsePointsThatNameAnotherPlaceForLinks) {
  constexpr unsigned long dedup_tag = 0x80000013;
  constexpr unsigned long cloud_tag = 0x9000001A;
  struct Case {
    unsigned long attributes;
    unsigned long tag;
    FileKind kind;
  };
  const Case cases[] = {
      {FILE_ATTRIBUTE_NORMAL, 0, FileKind::file},
      {FILE_ATTRIBUTE_DIRECTORY, 0, FileKind::directory},
      {FILE_ATTRIBUTE_REPARSE_POINT, IO_REPARSE_TAG_SYMLINK, FileKind::link},
      {FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY, IO_REPARSE_TAG_MOUNT_POINT, FileKind::link},
      {FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_ARCHIVE, dedup_tag, FileKind::file},
      {FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY, cloud_tag, FileKind::directory},
      // Without the reparse attribute the field holds nothing that counts.
      {FILE_ATTRIBUTE_NORMAL, IO_REPARSE_TAG_SYMLINK, FileKind::file},
  };
  for (const Case& item : cases) {
    EXPECT_EQ(listed_kind(item.attributes, item.tag), item.kind) << std::hex << item.attributes << " " << item.tag;
  }
}

}  // namespace
}  // namespace quorvane
