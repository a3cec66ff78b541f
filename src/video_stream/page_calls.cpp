#include "video_stream/page_calls.h"

#include <limits>

#include "evolution/input/page_script.h"
#include "video_stream/stream_words.h"
#include "webview/evaluation.h"

namespace quorvane {

std::string source_call_script(std::string_view method, const Json& arguments) {
  return "window.__quorvaneVideoSource ? window.__quorvaneVideoSource." + std::string(method) + "(..." +
         to_json_text(arguments) + ") : null";
}

std::string camera_request_text(std::string_view action, std::string_view session,
                                std::optional<std::string_view> table_id) {
  std::string text =
      "{\"action\":" + to_json_text(std::string(action)) + ",\"session\":" + to_json_text(std::string(session));
  if (table_id) text += ",\"tableId\":" + to_json_text(std::string(*table_id));
  return text + "}";
}

std::string camera_call_script(std::string_view action, std::string_view session,
                               std::optional<std::string_view> table_id) {
  return "window.__quorvaneVideoCamera ? window.__quorvaneVideoCamera(" +
         camera_request_text(action, session, table_id) + ") : null";
}

Task<Result<std::string>> map_eval_error(const StreamContext& context, Window& window, std::string_view stage,
                                         std::string script, std::size_t cap_bytes) {
  const Instant started = context.loop.now();
  EvalResult reply = co_await eval_with_callback(context.loop, window, std::move(script), cap_bytes);
  if (reply) co_return std::move(*reply);
  const std::string_view reason = eval_failure_reason(reply.error());
  log_stream_health(context, stage, reason, started);
  const std::int64_t ms = std::max<std::int64_t>(0, whole_ms(context.loop.now() - started));
  if (context.reports.failure) context.reports.failure("video_stream", stage, reason, {{"ms", ms}});
  co_return fail(std::string(reason));
}

void log_stream_health(const StreamContext& context, std::string_view phase, std::string_view outcome,
                       Instant started) {
  if (!context.reports.health) return;
  const Duration elapsed = context.loop.now() - started;
  context.reports.health(phase, stream_outcome(outcome), elapsed < Duration::zero() ? 0 : whole_ms(elapsed));
}

void record_open_failure(const StreamContext& context, std::string_view reason) {
  // At its own end the program takes the vendor window away first, while the interface's video band may still ask
  // for a stream: the open is refused all the same, but nothing of the host failed.
  if (context.exiting && context.exiting()) return;
  if (context.reports.failure) context.reports.failure("video_stream", "open", reason, {});
}

Result<ResolvedSession> video_session_webview(const StreamContext& context, std::string_view session) {
  const std::optional<std::uint64_t> epoch = context.live.vendor_window_epoch();
  if (!epoch) return fail(std::string(stream_error::vendor_unavailable));
  StreamSession* found = context.sessions.resolve(session, *epoch, context.loop.now());
  if (!found) return fail(std::string(stream_error::session_expired));
  const bool speed = found->speed;
  std::shared_ptr<Window> window = context.find_window ? context.find_window(window_label::vendor) : nullptr;
  if (!window || !window->is_open()) return fail(std::string(stream_error::vendor_unavailable));
  const VendorHosts& hosts = context.live.hosts();
  const bool video_page = speed ? window->url() && is_speed_vendor_host(hosts, host_of_url(*window->url()))
                                : is_evolution_page(hosts, window.get());
  if (!video_page) return fail(std::string(stream_error::vendor_unavailable));
  return ResolvedSession{std::move(window), *epoch};
}

bool video_session_current(const StreamContext& context, std::string_view session) {
  return video_session_webview(context, session).has_value();
}

bool vendor_epoch_current(const StreamContext& context, std::uint64_t epoch, const Window& window) {
  return context.live.vendor_window_epoch() == epoch && is_evolution_page(context.live.hosts(), &window);
}

}  // namespace quorvane
