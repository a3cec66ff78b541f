/*
 * Parses addresses and compares the text written back, so one table covers both directions.
 */
#include "base/url.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

TEST(Url, NormalisesAsABrowserDoes) {
  // "refused" stands for an address that gives nothing. In the second case the dot segments climb
  // back to the root, and 65536 is one more than a port can hold.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {" HTTPS://Game.Test:443", "https://game.test/"},
      {"https://game.test:8443/a/./b/%2E%2e/../c/..?", "https://game.test:8443/?"},
      {"https:game.test\\@other.test/한 글#a|b", "https://game.test/@other.test/%ED%95%9C%20%EA%B8%80#a|b"},
      {"https://a@b:c@game.test/?q={1}", "https://a%40b:c@game.test/?q={1}"},
      {"http://[0:0:0:0:0:0:0:1]:80/", "http://[::1]/"},
      {"about:blank", "about:blank"},
      {"file:///tmp/a", "file:///tmp/a"},
      {"", "refused"},
      {"/index.html", "refused"},
      {"https://", "refused"},
      {"https://game.test:65536/", "refused"},
      {"https://game.test%2f.other.test/", "refused"},
      {"https://ga me.test/", "refused"},
  };
  for (const auto& [text, normalised] : cases) {
    const auto url = Url::parse(text);
    EXPECT_EQ(url ? url->text() : "refused", normalised) << text;
  }
  // The origin leaves out user, path and query, but keeps a port that is not the scheme's default.
  EXPECT_EQ(Url::parse("https://user@game.test:8443/a?b")->origin(), "https://game.test:8443");
}

}  // namespace
}  // namespace quorvane
