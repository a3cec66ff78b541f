/*
 * Checks that a device name put into a script reads back unchanged as JSON, and that the main
 * window's options hold it to its own origin. Both tests look at returned values alone and need no
 * browser or event loop.
 */
#include "main/main_window.h"

#include <gtest/gtest.h>

#include "base/json.h"
#include "main/guard.h"

namespace quorvane {
namespace {

TEST(MainWindow, PutsTheDeviceNameInAsAStringLiteral) {
  const std::string script =
      "const transport = Object.freeze({ deviceName: '__QUORVANE_DEVICE_NAME__' });\n"
      "const again = '__QUORVANE_DEVICE_NAME__';";
  for (const std::string& name :
       std::vector<std::string>{"PC", "a \"quoted\" \\ name", "한글 PC", "tab\tcr\rnul\x01\x1f"}) {
    const std::string put = put_device_name(script, name);
    // The 12 is the length of `deviceName: `, so the slice begins at the literal's opening quote;
    // it ends before ` });`, which none of the tried names contains.
    const std::size_t start = put.find("deviceName: ") + 12;
    const std::size_t end = put.find(" });", start);
    const auto literal = parse_json_strict(put.substr(start, end - start), 0);
    ASSERT_TRUE(literal) << put;
    EXPECT_EQ(literal->get<std::string>(), name);
    // The script holds the placeholder twice, so replacing only the first would fail here.
    EXPECT_EQ(put.find("__QUORVANE_DEVICE_NAME__"), std::string::npos);
  }
  EXPECT_EQ(json_string_literal("\b\f\n\x7f/é"), "\"\\b\\f\\n\x7f/é\"");
  // The length is given because the text begins with a NUL, where a plain C string would end.
  EXPECT_EQ(json_string_literal(std::string("\0\x1b", 2)), "\"\\u0000\\u001b\"");
}

TEST(MainWindow, OpensOnTheEntryPageAndStaysOnItsOrigin) {
  const WindowOptions options = main_window_options({});
  EXPECT_EQ(options.label, "main");
  EXPECT_TRUE(is_own_origin(options.url));
  EXPECT_EQ(options.inner_size, (Size{1440, 960}));
  EXPECT_EQ(options.minimum_inner_size, (Size{960, 640}));
  EXPECT_TRUE(options.allow_navigation(Url::parse("http://quorvane.localhost/#/settings").value()));
  EXPECT_FALSE(options.allow_navigation(Url::parse("https://example.test/").value()));
  EXPECT_TRUE(options.allow_navigation(Url::parse("http://quorvane.localhost/?onboarding=1").value()));
  // Another port makes another origin, though the host is the same.
  EXPECT_FALSE(options.allow_navigation(Url::parse("http://quorvane.localhost:8080/").value()));
  for (const InitializationScript& script : main_window_scripts("PC")) EXPECT_EQ(script.frames, Frames::top);
}

}  // namespace
}  // namespace quorvane
