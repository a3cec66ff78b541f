#include "live/failure_text.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

TEST(FailureTextTest, CutsAddressesDownToTheirHost) {
  EXPECT_EQ(sanitize_failure_text("Navigation to https://user:pw@casino.test:8443/login?next=/a#b failed.", 120),
            "Navigation to https://casino.test failed.");
  EXPECT_EQ(sanitize_failure_text("(https://a.test/x), \"wss://b.test/s\"", 120), "(https://a.test), \"wss://b.test\"");
  EXPECT_EQ(sanitize_failure_text("not an address: ://x.test/path", 120), "not an address: ://x.test/path");
}

TEST(FailureTextTest, BoundsTheText) {
  EXPECT_EQ(sanitize_failure_text("", 120), "-");
  EXPECT_EQ(sanitize_failure_text(" \n\t ", 120), "-");
  EXPECT_EQ(sanitize_failure_text(std::string(200, 'a'), 120), std::string(120, 'a'));
  const std::string late = std::string(4096, ' ') + "seen";
  EXPECT_EQ(sanitize_failure_text(late, 120), "-");
  EXPECT_EQ(sanitize_failure_text("token=abcdef123456 at https://casino.test/", 120).find("abcdef123456"),
            std::string::npos);
}

}  // namespace
}  // namespace quorvane
