#include "evolution/video/video_view.h"

#include <gtest/gtest.h>

#include <deque>

#include "evolution/testing/fake_multiplay.h"

namespace quorvane {
namespace {

Json view_of(std::string_view reason, bool focused = false) {
  return {{"available", true}, {"rooms", Json::array()}, {"focused", focused}, {"reason", reason}};
}

// The vendor page's `__quorvaneEvolutionVideo`, answering each call from a queue, then with its last answer.
struct ViewFixture : InputFixture, testing::Test {
  ViewFixture() {
    live.mark_opening();
    live.mark_open();
    window->page = [this](const std::string& script) -> std::optional<EvalResult> {
      if (script.find("__quorvaneEvolutionVideo(") == std::string::npos) return EvalResult("null");
      calls.push_back(loop.now());
      if (during_call) during_call();
      const std::string answer = answers.front();
      if (answers.size() > 1) answers.pop_front();
      return EvalResult(answer);
    };
  }

  const RecordedLine& reveal_line() const {
    EXPECT_FALSE(lines.empty());
    return lines.back();
  }

  std::deque<std::string> answers{to_json_text(view_of("video_table_focused", true))};
  std::vector<Instant> calls;
  std::function<void()> during_call;
  VideoViewContext context{.loop = loop, .live = live, .demo = input, .find_window = [this](std::string_view label) {
                             return webview.find_window(label);
                           }};
};

TEST_F(ViewFixture, RevealRepeatsWhileThePageSeeksAndLogsEachOutcome) {
  answers = {3, to_json_text(view_of("video_seek_more"))};
  answers.push_back(to_json_text(view_of("video_table_focused", true)));
  const Result<RoomView> placed = loop.run(video_reveal(context, {.mode = "search"}));
  ASSERT_TRUE(placed) << placed.error();
  EXPECT_EQ(placed->reason, "video_table_focused");
  ASSERT_EQ(calls.size(), 4u);
  for (std::size_t call = 1; call < calls.size(); ++call) EXPECT_EQ(calls[call] - calls[call - 1], 250ms);
  EXPECT_EQ(reveal_line(),
            (RecordedLine{"video_reveal", {{"result", "video_table_focused"}, {"steps", "4"}, {"elapsedMs", "750"}}}));

  // Forty answers asking for more: the command gives up.
  calls.clear();
  answers = {to_json_text(view_of("video_seek_more"))};
  EXPECT_EQ(loop.run(video_reveal(context, {})).error(), "video_view_unavailable");
  EXPECT_EQ(calls.size(), 40u);
  EXPECT_EQ(field(reveal_line(), "result"), "video_reveal_timeout");
  EXPECT_EQ(field(reveal_line(), "steps"), "40");

  // A bad request is refused before any page call and without a line.
  const std::size_t logged = lines.size();
  calls.clear();
  EXPECT_EQ(loop.run(video_reveal(context, {.mode = "Search"})).error(), "video_invalid_request");
  const std::vector<std::string> four = {"evo_a", "evo_b", "evo_c", "evo_d"};
  EXPECT_EQ(loop.run(video_reveal(context, {.shown = four})).error(), "video_invalid_request");
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(lines.size(), logged);
}

TEST_F(ViewFixture, RevealAndFocusGiveWayToOrders) {
  // The lock held: both refuse at once without a page call; the reveal logs it.
  {
    const std::optional<Semaphore::Permit> held = input.lock.try_acquire();
    EXPECT_EQ(loop.run(video_reveal(context, {})).error(), "video_view_busy");
    EXPECT_EQ(field(reveal_line(), "result"), "video_view_busy");
    EXPECT_EQ(field(reveal_line(), "steps"), "0");
    EXPECT_EQ(loop.run(video_focus(context, "evo_tbl01")).error(), "video_view_busy");
    EXPECT_TRUE(calls.empty());
  }
  // An order starts waiting during a walk: the next step yields, and the lock is free again for it.
  answers = {to_json_text(view_of("video_seek_more"))};
  during_call = [this] {
    if (calls.size() == 2) input.waiting_orders = 1;
  };
  EXPECT_EQ(loop.run(video_reveal(context, {})).error(), "video_view_busy");
  EXPECT_EQ(calls.size(), 2u);
  EXPECT_EQ(field(reveal_line(), "result"), "video_reveal_yield");
  EXPECT_EQ(field(reveal_line(), "steps"), "2");
  EXPECT_TRUE(input.lock.try_acquire());
}

TEST_F(ViewFixture, FocusBringsTheVendorWindowForwardOnlyForAPlacedRoom) {
  window->set_state(WindowState::minimized);
  answers = {to_json_text(view_of("video_table_offscreen"))};
  const Result<RoomView> offscreen = loop.run(video_focus(context, "evo_tbl01"));
  ASSERT_TRUE(offscreen);
  EXPECT_EQ(offscreen->reason, "video_table_offscreen");
  EXPECT_TRUE(window->requests.empty());

  answers = {to_json_text(view_of("video_table_focused", true))};
  ASSERT_TRUE(loop.run(video_focus(context, "evo_tbl01")));
  loop.run_until_idle();
  EXPECT_EQ(window->shape.state, WindowState::normal);
  EXPECT_EQ(window->requests, (std::vector<std::string>{"unminimize", "show", "focus"}));
  // A maximized window stays maximized, and a refused request does not keep the next from being asked.
  window->requests.clear();
  window->set_state(WindowState::maximized);
  window->refused_requests = {"unminimize"};
  answers = {to_json_text(view_of("video_table_focused", true))};
  ASSERT_TRUE(loop.run(video_focus(context, "evo_tbl01")));
  loop.run_until_idle();
  EXPECT_EQ(window->shape.state, WindowState::maximized);
  EXPECT_EQ(window->requests, (std::vector<std::string>{"unminimize", "show", "focus"}));
  for (const std::string& bad : std::vector<std::string>{"evo_", "EVO_tbl01", "evo_a.b", "evo_" + std::string(61, 'a')})
    EXPECT_EQ(loop.run(video_focus(context, bad)).error(), "video_invalid_request") << bad;
  EXPECT_TRUE(loop.run(video_focus(context, "evo_" + std::string(60, 'a'))));
}

TEST_F(ViewFixture, AViewComesBackOnlyForTheWindowItWasReadIn) {
  const std::optional<std::uint64_t> epoch = live.vendor_window_epoch();
  const Result<EpochView> read = loop.run(eval_evolution_video(context, {{"action", "list"}}));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->epoch, epoch);

  // The window reopens while the script runs.
  during_call = [this] {
    live.mark_opening();
    live.mark_open();
  };
  EXPECT_EQ(loop.run(video_list(context)).error(), "video_view_unavailable");
  EXPECT_EQ(failures.back(), (RecordedFailure{"video_view", "inspect", "changed", {}}));
  during_call = nullptr;

  answers = {"null"};
  EXPECT_EQ(loop.run(video_list(context)).error(), "video_view_unavailable");
  EXPECT_EQ(failures.back().reason, "parse");

  // Not an Evolution page: no event. Closed: "no_epoch".
  const std::size_t recorded = failures.size();
  window->address = Url::parse("https://example.test/lobby");
  EXPECT_EQ(loop.run(video_list(context)).error(), "video_view_unavailable");
  EXPECT_EQ(failures.size(), recorded);
  live.mark_closed("closed");
  EXPECT_EQ(loop.run(video_list(context)).error(), "video_view_unavailable");
  EXPECT_EQ(failures.back().reason, "no_epoch");
  // At the program's own end the window goes first; the interface asking then is no failure of the host.
  context.exiting = [] { return true; };
  live.shut_down();
  const std::size_t before_end = failures.size();
  EXPECT_EQ(loop.run(video_list(context)).error(), "video_view_unavailable");
  EXPECT_EQ(failures.size(), before_end);
}

}  // namespace
}  // namespace quorvane
