#pragma once

#include <memory>
#include <string>

#include "evolution/video/video_view.h"
#include "main/application.h"
#include "video_stream/stream_commands.h"
#include "webview/command.h"

namespace quorvane {

// The managed state of the video commands: the session table with what the room video view and the streams reach.
// Registered after `DemoInput`; lives as long as the loop.
struct VideoStreams {
  explicit VideoStreams(Application& app);

  VideoStreamSessions sessions;
  VideoViewContext view;
  StreamContext stream;
};

void run_live_video_list(CommandCall& call, Application& app);
void run_live_video_focus(CommandCall& call, Application& app);
void run_live_video_reveal(CommandCall& call, Application& app);
void run_live_video_stream_open(CommandCall& call, Application& app);
void run_live_video_stream_answer(CommandCall& call, Application& app);
void run_live_video_stream_control(CommandCall& call, Application& app);
void run_live_video_stream_stop(CommandCall& call, Application& app);

}  // namespace quorvane
