/*
 * Checks that a state makes its identifier once, reads a stored one in several written forms and
 * replaces an unusable one. Each stored text gets a fresh state, since a used one answers from its
 * cache.
 */
#include "reports/install_id.h"

#include <gtest/gtest.h>

#include "reports/testing/report_fixture.h"

namespace quorvane {
namespace {

using InstallIdTest = ReportFixture;

TEST_F(InstallIdTest, MakesOneIdentifierAndKeepsIt) {
  const std::string id = install_id(*state);
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(files.content(data_dir / "install-id"), id);
  // With the file gone, the same answer can only come from the state, and the file must not come
  // back.
  ASSERT_TRUE(files.remove(data_dir / "install-id"));
  EXPECT_EQ(install_id(*state), id) << "computed once per context";
  EXPECT_FALSE(files.content(data_dir / "install-id"));
}

TEST_F(InstallIdTest, AcceptsEveryWrittenFormWithoutRewritingIt) {
  const std::string canonical = "0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3";
  for (const std::string& written :
       {canonical + "\r\n", std::string("0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3"), "{" + canonical + "}",
        std::string("0a1b2c3d4e5f4a6b8c7d8e9fa0b1c2d3"), "urn:uuid:" + canonical}) {
    files.put(data_dir / "install-id", written);
    const auto fresh = new_report_state(data_dir, "", files, clock);
    EXPECT_EQ(install_id(*fresh), canonical) << written;
    EXPECT_EQ(files.content(data_dir / "install-id"), written);
  }
  // The nil UUID, an empty file and plain text each lead to a new identifier, which is written
  // over them.
  for (const std::string& replaced : {"00000000-0000-0000-0000-000000000000", "", "other text"}) {
    files.put(data_dir / "install-id", replaced);
    const auto fresh = new_report_state(data_dir, "", files, clock);
    EXPECT_NE(install_id(*fresh), canonical);
    EXPECT_EQ(files.content(data_dir / "install-id"), install_id(*fresh)) << replaced;
  }
}

}  // namespace
}  // namespace quorvane
