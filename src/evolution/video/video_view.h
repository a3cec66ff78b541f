#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/event_loop.h"
#include "base/exiting.h"
#include "base/json.h"
#include "base/result.h"
#include "evolution/input/demo_input.h"
#include "evolution/video/room_view.h"
#include "live/live_manager.h"
#include "webview/window.h"

namespace quorvane {

namespace video_view_error {
inline constexpr std::string_view unavailable = "video_view_unavailable";
inline constexpr std::string_view invalid_request = "video_invalid_request";
inline constexpr std::string_view busy = "video_view_busy";
}  // namespace video_view_error

// What the room video view reaches: the live session (its epoch, its failure events and log), the demo-input lock
// and the vendor window by its label.
struct VideoViewContext {
  EventLoop& loop;
  LiveManager& live;
  DemoInput& demo;
  std::function<std::shared_ptr<Window>(std::string_view label)> find_window;
  // Whether the program has begun to end.
  std::function<bool()> exiting = is_exiting;
};

// A view as the page answered it, with the vendor window epoch under which it was read.
struct EpochView {
  RoomView view;
  std::uint64_t epoch = 0;
};

// Calls the vendor page's `__quorvaneEvolutionVideo` with `request` once and reads its answer strictly. Fails with
// "video_view_unavailable" (recording the failure event video_view/inspect/<reason> where one applies) or
// "video_invalid_request". A view comes back only for the same, still open vendor window on an Evolution page.
Task<Result<EpochView>> eval_evolution_video(const VideoViewContext& context, const Json& request);

// The three commands past their window guard. The list takes no lock; focus and reveal only try the demo-input lock
// and answer "video_view_busy" when anyone holds it.
Task<Result<RoomView>> video_list(const VideoViewContext& context);
Task<Result<RoomView>> video_focus(const VideoViewContext& context, std::string table_id);

struct RevealRequest {
  std::optional<std::string> mode;
  std::optional<std::vector<std::string>> shown;
};
// Repeats the page's reveal step 250 ms apart while it answers "video_seek_more", at most 40 times, and gives up as
// soon as an order waits for the demo-input lock. Each outcome is one "video_reveal" log line.
Task<Result<RoomView>> video_reveal(const VideoViewContext& context, RevealRequest request);

}  // namespace quorvane
