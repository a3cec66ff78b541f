#include "evolution/video/video_view.h"

#include "base/async.h"
#include "evolution/input/pending_orders.h"
#include "webview/evaluation.h"

namespace quorvane {
namespace {

constexpr std::size_t view_reply_cap_bytes = 16'384;
constexpr int reveal_calls_max = 40;
constexpr Duration reveal_pause = 250ms;
constexpr std::size_t shown_max = 3;

// Nothing once the program has begun to end: it takes the vendor window away before the interface stops asking.
void record_view_failure(const VideoViewContext& context, std::string_view reason) {
  if (context.exiting && context.exiting()) return;
  if (context.live.reports().failure) context.live.reports().failure("video_view", "inspect", reason, {});
}

std::shared_ptr<Window> vendor_window(const VideoViewContext& context) {
  return context.find_window ? context.find_window(window_label::vendor) : nullptr;
}

// The vendor window is still open under `epoch` and shows an Evolution page.
bool still_on_page(const VideoViewContext& context, std::uint64_t epoch, const Window* window) {
  return context.live.vendor_window_epoch() == epoch && window != nullptr &&
         is_evolution_page(context.live.hosts(), window);
}

// Leave the minimized state, show, take the focus: each is asked even when the one before failed, and none changes
// the size the operator gave the window.
Task<> bring_forward(std::shared_ptr<Window> window) {
  (void)co_await window->unminimize();
  (void)co_await window->show();
  (void)co_await window->take_focus();
}

}  // namespace

Task<Result<EpochView>> eval_evolution_video(const VideoViewContext& context, const Json& request) {
  const std::optional<std::uint64_t> epoch = context.live.vendor_window_epoch();
  if (!epoch) {
    record_view_failure(context, "no_epoch");
    co_return fail(std::string(video_view_error::unavailable));
  }
  const std::shared_ptr<Window> window = vendor_window(context);
  if (!window || !is_evolution_page(context.live.hosts(), window.get())) {
    co_return fail(std::string(video_view_error::unavailable));
  }
  if (!request.is_object()) co_return fail(std::string(video_view_error::invalid_request));
  const std::string script =
      "window.__quorvaneEvolutionVideo ? window.__quorvaneEvolutionVideo(" + to_json_text(request) + ") : null";
  const EvalResult reply = co_await eval_with_callback(context.loop, *window, script, view_reply_cap_bytes);
  if (!reply) {
    record_view_failure(context, name_of(reply.error()));
    co_return fail(std::string(video_view_error::unavailable));
  }
  Result<RoomView, ViewReadError> view = read_room_view(*reply);
  if (!view) {
    record_view_failure(context, name_of(view.error()));
    co_return fail(std::string(video_view_error::unavailable));
  }
  if (!still_on_page(context, *epoch, vendor_window(context).get())) {
    record_view_failure(context, "changed");
    co_return fail(std::string(video_view_error::unavailable));
  }
  co_return EpochView{std::move(*view), *epoch};
}

Task<Result<RoomView>> video_list(const VideoViewContext& context) {
  Result<EpochView> read = co_await eval_evolution_video(context, {{"action", "list"}});
  if (!read) co_return fail(std::move(read.error()));
  co_return std::move(read->view);
}

Task<Result<RoomView>> video_focus(const VideoViewContext& context, std::string table_id) {
  if (!is_evolution_table_id(table_id)) co_return fail(std::string(video_view_error::invalid_request));
  std::optional<Semaphore::Permit> permit = context.demo.lock.try_acquire();
  if (!permit) co_return fail(std::string(video_view_error::busy));
  Result<EpochView> read = co_await eval_evolution_video(context, {{"action", "focus"}, {"tableId", table_id}});
  if (!read) co_return fail(std::move(read.error()));
  if (read->view.focused) {
    if (const std::shared_ptr<Window> window = vendor_window(context)) {
      if (!still_on_page(context, read->epoch, window.get()))
        co_return fail(std::string(video_view_error::unavailable));
      context.loop.spawn(bring_forward(window));
    }
  }
  if (context.live.vendor_window_epoch() != read->epoch) co_return fail(std::string(video_view_error::unavailable));
  co_return std::move(read->view);
}

namespace {

Result<Json> reveal_page_request(const RevealRequest& request) {
  Json made = {{"action", "reveal"}};
  if (request.mode) {
    if (*request.mode != "search" && *request.mode != "nudge")
      return fail(std::string(video_view_error::invalid_request));
    made["mode"] = *request.mode;
  }
  if (request.shown) {
    if (request.shown->size() > shown_max || !std::ranges::all_of(*request.shown, is_evolution_table_id)) {
      return fail(std::string(video_view_error::invalid_request));
    }
    made["shown"] = *request.shown;
  }
  return made;
}

void log_reveal(const VideoViewContext& context, std::string_view result, int steps, Instant started) {
  if (!context.live.reports().log) return;
  const Duration elapsed = context.loop.now() - started;
  context.live.reports().log("video_reveal",
                             {{"result", std::string(result)},
                              {"steps", std::to_string(steps)},
                              {"elapsedMs", std::to_string(std::max<std::int64_t>(0, whole_ms(elapsed)))}});
}

}  // namespace

Task<Result<RoomView>> video_reveal(const VideoViewContext& context, RevealRequest request) {
  const Result<Json> page_request = reveal_page_request(request);
  if (!page_request) co_return fail(page_request.error());
  const Instant started = context.loop.now();
  std::optional<Semaphore::Permit> permit = context.demo.lock.try_acquire();
  if (!permit) {
    log_reveal(context, video_view_error::busy, 0, started);
    co_return fail(std::string(video_view_error::busy));
  }
  for (int call = 0; call < reveal_calls_max; ++call) {
    if (call > 0 && context.demo.waiting_orders > 0) {
      log_reveal(context, "video_reveal_yield", call, started);
      co_return fail(std::string(video_view_error::busy));
    }
    Result<EpochView> read = co_await eval_evolution_video(context, *page_request);
    if (!read) {
      log_reveal(context, read.error(), call, started);
      co_return fail(std::move(read.error()));
    }
    if (read->view.reason != view_reason::seek_more) {
      log_reveal(context, read->view.reason, call + 1, started);
      co_return std::move(read->view);
    }
    if (call + 1 < reveal_calls_max) co_await sleep_for(context.loop, reveal_pause);
  }
  log_reveal(context, "video_reveal_timeout", reveal_calls_max, started);
  co_return fail(std::string(video_view_error::unavailable));
}

}  // namespace quorvane
