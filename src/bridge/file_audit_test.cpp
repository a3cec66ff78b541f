/*
 * Runs the audit on fake files and compares its lines and `missing_file` with exact texts, for a
 * missing program, a missing folder, a full folder and a folder in the program's place.
 */
#include "bridge/file_audit.h"

#include <gtest/gtest.h>

#include "platform/testing/fake_files.h"

namespace quorvane {
namespace {

const Path program = "/res/client/Quorvane.Client.exe";

TEST(FileAudit, NamesAMissingProgramAndWhatTheFolderHolds) {
  FakeFiles files;
  files.put("/res/client/settings.json", "{}");
  const FileAudit audit = audit_host_files(files, program);
  EXPECT_EQ(audit.missing_file, program.string());
  EXPECT_EQ(audit.lines, (std::vector<std::string>{"Quorvane.Client.exe missing", "settings.json 2 bytes"}));

  // Nothing was put here, so the folder cannot be listed either, and that error is the last line.
  FakeFiles empty;
  EXPECT_EQ(audit_host_files(empty, program).lines.back(), "folder unreadable: NotFound (os error 2)");
}

TEST(FileAudit, ListsAtMostTwelveLines) {
  FakeFiles files;
  files.put(program, "MZ");
  ASSERT_TRUE(files.create_directories("/res/client/runtimes"));
  // With the `runtimes` folder these make 21 entries: ten are listed and the last line counts 11.
  for (int index = 0; index < 20; ++index) files.put(fmt::format("/res/client/lib{:02}.dll", index), "");
  const FileAudit audit = audit_host_files(files, program);
  EXPECT_EQ(audit.missing_file, std::nullopt);
  ASSERT_EQ(audit.lines.size(), 12U);
  EXPECT_EQ(audit.lines[0], "Quorvane.Client.exe 2 bytes");
  EXPECT_EQ(audit.lines[1], "lib00.dll 0 bytes");
  EXPECT_EQ(audit.lines[11], "and 11 more");

  FakeFiles folder;
  // Something lies at the path, but it is no file, so it counts as missing too.
  ASSERT_TRUE(folder.create_directories(program));
  EXPECT_EQ(audit_host_files(folder, program).missing_file, program.string());
  EXPECT_EQ(audit_host_files(folder, program).lines[0], "Quorvane.Client.exe folder");
}

}  // namespace
}  // namespace quorvane
