#pragma once

#include <map>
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
  VideoStreams(Application& app, std::shared_ptr<ReportState> reports);

  VideoStreamSessions sessions;
  VideoViewContext view;
  StreamContext stream;

 private:
  std::shared_ptr<ReportState> reports_;
  // The "video_health" records of the streams: a repeat of the same phase and result within 15 s is left out.
  std::map<std::string, Instant, std::less<>> last_health_;
};

void run_live_video_list(CommandCall& call, Application& app);
void run_live_video_focus(CommandCall& call, Application& app);
void run_live_video_reveal(CommandCall& call, Application& app);
void run_live_video_stream_open(CommandCall& call, Application& app);
void run_live_video_stream_answer(CommandCall& call, Application& app);
void run_live_video_stream_control(CommandCall& call, Application& app);
void run_live_video_stream_stop(CommandCall& call, Application& app);

}  // namespace quorvane
