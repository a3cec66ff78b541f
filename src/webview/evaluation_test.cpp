#include "webview/evaluation.h"

#include <gtest/gtest.h>

#include "base/testing/fake_event_loop.h"
#include "webview/testing/fake_webview.h"

namespace quorvane {
namespace {

class EvaluationTest : public testing::Test {
 protected:
  FakeEventLoop loop;
  FakeWebview webview{loop};
  std::shared_ptr<FakeWindow> window = webview.add_window(window_label::vendor, "https://game.test/");
};

TEST_F(EvaluationTest, CapsTheReplyInBytes) {
  window->page = [](const std::string&) { return "\"뱅커\""; };
  EXPECT_EQ(loop.run(eval_with_callback(loop, *window, "side", 8)), "\"뱅커\"");
  EXPECT_EQ(loop.run(eval_with_callback(loop, *window, "side", 7)), fail(EvalError::oversize));
}

TEST_F(EvaluationTest, GivesUpOnAPageThatHangs) {
  window->page = [](const std::string&) { return std::nullopt; };
  window->mouse = [](MouseEvent, Point) { return std::nullopt; };
  const Instant start = loop.now();
  EXPECT_EQ(loop.run(eval_small(loop, *window, "1")), fail(EvalError::timeout));
  EXPECT_FALSE(loop.run(dispatch_native_mouse(loop, *window, MouseEvent::pressed, {1, 2})));
  EXPECT_EQ(loop.since(start), 3s);

  window->close();
  EXPECT_EQ(loop.run(eval_small(loop, *window, "1")), fail(EvalError::channel));
}

}  // namespace
}  // namespace quorvane
