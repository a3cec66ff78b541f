#include "main/video_commands.h"

#include "main/guard.h"
#include "platform/cpu_times.h"
#include "reports/failure.h"
#include "supervision/webview_health.h"
#include "video_stream/stream_words.h"

namespace quorvane {
namespace {

auto unregistered(const CommandCall& call) { return fail(call.name() + ": the state `video` is not registered"); }

std::optional<CpuTimes> system_cpu_times() {
  const std::optional<SystemCpuTimes> read = read_system_cpu_times();
  if (!read) return std::nullopt;
  return CpuTimes{.idle = read->idle, .kernel = read->kernel, .user = read->user};
}

// The task owns the call; the video state lives as long as the loop. A view and a status reach the page with their
// members in the order of their tables.
Task<> reply_view(CommandCall call, Task<Result<RoomView>> work) {
  const Result<RoomView> view = co_await std::move(work);
  call.reply_text(view ? Result<std::string>(record_text(*view)) : fail(view.error()));
}

Task<> reply_open(CommandCall call, const StreamContext& context, StreamOpen request) {
  call.reply(co_await stream_open(context, std::move(request)));
}

Task<> reply_answer(CommandCall call, const StreamContext& context, std::string session, std::string sdp) {
  const Result<> answered = co_await stream_answer(context, std::move(session), std::move(sdp), call.window());
  call.reply(answered ? Result<Json>(Json()) : fail(answered.error()));
}

Task<> reply_status(CommandCall call, const StreamContext& context, std::string session, StreamControl control) {
  const Result<StreamStatus> status = co_await stream_status(context, std::move(session), control);
  call.reply_text(status ? Result<std::string>(record_text(*status)) : fail(status.error()));
}

// Null when the member is a text; otherwise the call's answer for it.
std::optional<std::string> text_argument(CommandCall& call, std::string_view key) {
  const std::optional<std::string_view> text = as_text(member(call.arguments(), key));
  if (!text) {
    call.reply(fail(argument_error(call, key, "a string")));
    return std::nullopt;
  }
  return std::string(*text);
}

bool admitted(CommandCall& call) {
  if (Result<> allowed = require_main_window(call); !allowed) {
    call.reply(fail(allowed.error()));
    return false;
  }
  return true;
}

}  // namespace

VideoStreams::VideoStreams(Application& app)
    : view{.loop = app.loop,
           .live = *app.states.live,
           .demo = *app.states.demo_input,
           .find_window = [&app](std::string_view label) -> std::shared_ptr<Window> {
             return app.webview ? app.webview->find_window(label) : nullptr;
           }},
      stream{.loop = app.loop,
             .live = *app.states.live,
             .demo = *app.states.demo_input,
             .sessions = sessions,
             .find_window = view.find_window,
             .read_cpu_times = system_cpu_times} {
  stream.reports.failure = [](std::string_view flow, std::string_view stage, std::string_view reason,
                              FailureFields fields) { record_failure(flow, stage, reason, std::move(fields)); };
  // The supervision's video health log holds back repeats of the same scope, phase and result; without it nothing is
  // recorded.
  stream.reports.health = [&app](std::string_view phase, std::string_view result, std::int64_t elapsed_ms) {
    if (app.states.health) {
      app.states.health->log_video_health("vendor", phase, result, {{"elapsedMs", std::to_string(elapsed_ms)}});
    }
  };
}

void run_live_video_list(CommandCall& call, Application& app) {
  if (!app.states.video) return call.reply(unregistered(call));
  if (!admitted(call)) return;
  app.loop.spawn(reply_view(std::move(call), video_list(app.states.video->view)));
}

void run_live_video_focus(CommandCall& call, Application& app) {
  if (!app.states.video) return call.reply(unregistered(call));
  std::optional<std::string> table_id = text_argument(call, "tableId");
  if (!table_id || !admitted(call)) return;
  app.loop.spawn(reply_view(std::move(call), video_focus(app.states.video->view, std::move(*table_id))));
}

void run_live_video_reveal(CommandCall& call, Application& app) {
  if (!app.states.video) return call.reply(unregistered(call));
  RevealRequest request;
  const Json& mode = member(call.arguments(), "mode");
  const Json& shown = member(call.arguments(), "shown");
  if (!mode.is_null()) {
    if (!mode.is_string()) return call.reply(fail(argument_error(call, "mode", "a string")));
    request.mode = mode.get<std::string>();
  }
  if (!shown.is_null()) {
    Result<std::vector<std::string>> ids = read_json<std::vector<std::string>>(shown);
    if (!ids) return call.reply(fail(argument_error(call, "shown", "a list of strings")));
    request.shown = std::move(*ids);
  }
  if (!admitted(call)) return;
  app.loop.spawn(reply_view(std::move(call), video_reveal(app.states.video->view, std::move(request))));
}

void run_live_video_stream_open(CommandCall& call, Application& app) {
  if (!app.states.video) return call.reply(unregistered(call));
  std::optional<std::string> session = text_argument(call, "session");
  if (!session) return;
  std::optional<std::string> table_id = text_argument(call, "tableId");
  if (!table_id) return;
  const Json& reveal = member(call.arguments(), "reveal");
  if (!reveal.is_null() && !reveal.is_boolean()) return call.reply(fail(argument_error(call, "reveal", "a boolean")));
  if (!admitted(call)) return;
  app.loop.spawn(reply_open(std::move(call), app.states.video->stream,
                            {.session = std::move(*session),
                             .table_id = std::move(*table_id),
                             .reveal = reveal.is_null() || reveal.get<bool>()}));
}

void run_live_video_stream_answer(CommandCall& call, Application& app) {
  if (!app.states.video) return call.reply(unregistered(call));
  std::optional<std::string> session = text_argument(call, "session");
  if (!session) return;
  std::optional<std::string> sdp = text_argument(call, "sdp");
  if (!sdp || !admitted(call)) return;
  app.loop.spawn(reply_answer(std::move(call), app.states.video->stream, std::move(*session), std::move(*sdp)));
}

void run_live_video_stream_control(CommandCall& call, Application& app) {
  if (!app.states.video) return call.reply(unregistered(call));
  std::optional<std::string> session = text_argument(call, "session");
  if (!session) return;
  const std::optional<StreamControl> control = read_stream_control(member(call.arguments(), "control"));
  if (!control) return call.reply(fail(argument_error(call, "control", "the stream control")));
  if (!admitted(call)) return;
  app.loop.spawn(reply_status(std::move(call), app.states.video->stream, std::move(*session), *control));
}

void run_live_video_stream_stop(CommandCall& call, Application& app) {
  if (!app.states.video) return call.reply(unregistered(call));
  std::optional<std::string> session = text_argument(call, "session");
  if (!session || !admitted(call)) return;
  if (!is_canonical_session_id(*session)) return call.reply(fail(std::string(stream_error::invalid_request)));
  stop_stream_session(app.states.video->stream, *session);
  call.reply(Json());
}

}  // namespace quorvane
