/*
 * Checks the two promises of the command layer: that a grant admits a call only for its exact
 * command, window and origin, and that a call is answered exactly once. The access test runs a
 * table of cases against one set of grants. The answer test collects replies in a vector and lets
 * scopes end, since destruction is what answers an open call.
 */
#include "webview/command.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

TEST(CommandAccess, AdmitsByWindowAndTrueOrigin) {
  const std::vector<CommandGrant> grants{
      {.command = "bridge_open", .window_label = "main"},
      {.command = "live_publish", .window_label = "live-vendor", .remote_pattern = "https://*"},
      {.command = "demo_native_stop", .window_label = "live-vendor", .remote_pattern = "https://*.games.test"},
  };
  struct Case {
    std::string_view command;
    std::string window;
    std::string origin;
    bool admitted;
  };
  // Most rows change one part of an admitted call, such as the label's case, the scheme, a port or
  // the window. The last row names a command that no grant lists.
  const Case cases[] = {
      {"bridge_open", "main", "http://quorvane.localhost", true},
      {"bridge_open", "Main", "http://quorvane.localhost", false},
      {"bridge_open", "main", "https://quorvane.localhost", false},
      {"bridge_open", "main", "http://quorvane.localhost:8080", false},
      {"bridge_open", "live-vendor", "http://quorvane.localhost", false},
      {"live_publish", "live-vendor", "https://casino.test", true},
      {"live_publish", "live-vendor", "http://casino.test", false},
      {"live_publish", "live-vendor", "http://quorvane.localhost", false},
      {"live_publish", "live-vendor", "null", false},
      {"live_publish", "main", "https://casino.test", false},
      {"demo_native_stop", "live-vendor", "https://a.games.test", true},
      {"demo_native_stop", "live-vendor", "https://A.b.GAMES.test", true},
      {"demo_native_stop", "live-vendor", "https://games.test", false},
      {"demo_native_stop", "live-vendor", "https://evilgames.test", false},
      {"demo_native_stop", "live-vendor", "https://a.games.test.evil.test", false},
      {"bridge_write", "main", "http://quorvane.localhost", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_granted(grants, c.command, {.window_label = c.window, .origin = c.origin}), c.admitted)
        << c.command << " from " << c.window << " at " << c.origin;
  }
}

TEST(CommandCall, AnswersOnceAndDroppedCallsSayso) {
  std::vector<Result<Json>> replies;
  const auto record = [&](Result<Json> reply) { replies.push_back(std::move(reply)); };
  {
    CommandCall call("x", Json::array(), {}, {}, record, {});
    // The array passed as arguments is replaced by an empty object.
    EXPECT_TRUE(call.arguments().is_object());
    call.reply(Json(1));
    call.reply(Json(2));
    EXPECT_TRUE(call.is_answered());
  }
  {
    CommandCall dropped("y", Json::object(), {}, {}, record, {});
  }
  {
    CommandCall first("z", Json::object(), {}, {}, record, {});
    // Two objects are destroyed at the end of this scope, but the callback has moved to the
    // second, so one answer arrives.
    CommandCall moved(std::move(first));
  }
  // Three scopes give three replies: the value 1, with the later 2 ignored, then one dropped error
  // each for "y" and "z".
  ASSERT_EQ(replies.size(), 3U);
  EXPECT_EQ(replies[0].value(), Json(1));
  EXPECT_EQ(replies[1].error(), command_error::dropped);
  EXPECT_EQ(replies[2].error(), command_error::dropped);
}

}  // namespace
}  // namespace quorvane
