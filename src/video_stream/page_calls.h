#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "base/event_loop.h"
#include "base/exiting.h"
#include "base/json.h"
#include "base/record.h"
#include "base/result.h"
#include "base/semaphore.h"
#include "evolution/input/demo_input.h"
#include "live/live_manager.h"
#include "reports/failure.h"
#include "video_stream/sessions.h"
#include "webview/window.h"

namespace quorvane {

// Where the stream's records go: failure events, and the "video_health" record of one operation.
struct StreamReports {
  std::function<void(std::string_view flow, std::string_view stage, std::string_view reason, FailureFields fields)>
      failure;
  std::function<void(std::string_view phase, std::string_view result, std::int64_t elapsed_ms)> health;
};

// What the stream commands reach. Used on the loop only.
struct StreamContext {
  EventLoop& loop;
  LiveManager& live;
  DemoInput& demo;
  VideoStreamSessions& sessions;
  std::function<std::shared_ptr<Window>(std::string_view label)> find_window;
  StreamReports reports;
  // The system's processor counters; nothing when they cannot be read.
  std::function<std::optional<CpuTimes>()> read_cpu_times;
  // The camera close tasks take turns: several streams stopped together would otherwise all press at once, and all
  // but one would find the demo-input lock held by a sibling and give their cameras up.
  std::shared_ptr<Semaphore> camera_closes = std::make_shared<Semaphore>(loop);
  // Whether the program has begun to end.
  std::function<bool()> exiting = is_exiting;
};

// The reply of the page video source to start, offer and answer.
struct Mailbox {
  std::string state;
  std::optional<std::string> sdp;
  std::optional<std::string> reason;

  static constexpr auto unknown_keys = UnknownKeys::refuse;
  static constexpr auto fields() {
    return std::tuple{field("state", &Mailbox::state), field("sdp", &Mailbox::sdp), field("reason", &Mailbox::reason)};
  }
};

// The answer of the page camera controller.
struct CameraAnswer {
  std::string action;
  std::optional<std::string> table_id;

  static constexpr auto unknown_keys = UnknownKeys::refuse;
  static constexpr auto fields() {
    return std::tuple{field("action", &CameraAnswer::action), field("tableId", &CameraAnswer::table_id)};
  }
};

// Reads a record strictly from one JSON text: the object, or an array of its fields in order when `arrays` allows.
template <typename T>
std::optional<T> read_page_record(std::string_view text, bool arrays = false, std::size_t max_depth = 4);

// "window.__quorvaneVideoSource ? window.__quorvaneVideoSource.<method>(...<arguments>) : null"
std::string source_call_script(std::string_view method, const Json& arguments);
// "window.__quorvaneVideoCamera ? window.__quorvaneVideoCamera({action, session[, tableId]}) : null"
std::string camera_call_script(std::string_view action, std::string_view session,
                               std::optional<std::string_view> table_id = std::nullopt);
// The camera request itself, keys in the order action, session, tableId.
std::string camera_request_text(std::string_view action, std::string_view session,
                                std::optional<std::string_view> table_id);

// Evaluates once with `cap_bytes`; a failure is recorded as the stage's health record and as the failure event
// video_stream/<stage>/<reason> with the field "ms", and the caller turns it into its own code.
Task<Result<std::string>> map_eval_error(const StreamContext& context, Window& window, std::string_view stage,
                                         std::string script, std::size_t cap_bytes);

// The stream health record of one operation: "video_health" with scope "vendor".
void log_stream_health(const StreamContext& context, std::string_view phase, std::string_view outcome, Instant started);

// The failure event video_stream/open/<reason>; nothing once the program has begun to end.
void record_open_failure(const StreamContext& context, std::string_view reason);

// The vendor webview with the session's epoch, touching the session; "video_vendor_unavailable" or
// "video_session_expired".
struct ResolvedSession {
  std::shared_ptr<Window> window;
  std::uint64_t epoch = 0;
};
Result<ResolvedSession> video_session_webview(const StreamContext& context, std::string_view session);
bool video_session_current(const StreamContext& context, std::string_view session);
bool vendor_epoch_current(const StreamContext& context, std::uint64_t epoch, const Window& window);

template <typename T>
std::optional<T> read_page_record(std::string_view text, bool arrays, std::size_t max_depth) {
  const auto json = parse_json_strict(text, max_depth);
  if (!json) return std::nullopt;
  const Json shaped = arrays ? array_as_object<T>(*json) : *json;
  if (!shaped.is_object()) return std::nullopt;
  Result<T> record = read_json<T>(shaped);
  if (!record) return std::nullopt;
  return std::move(*record);
}

}  // namespace quorvane
