#include "video_stream/camera.h"

#include "base/async.h"
#include "evolution/input/camera_press.h"
#include "evolution/input/pending_orders.h"
#include "video_stream/stream_words.h"

namespace quorvane {
namespace {

constexpr std::size_t camera_reply_cap_bytes = 512;
constexpr Duration acquire_pause = 250ms;
constexpr Duration round_pause = 150ms;
constexpr Duration close_delay = 20s;

void record_press_failure(const StreamContext& context, std::string_view stage, std::string_view reason) {
  if (context.reports.failure) context.reports.failure("video_camera", stage, reason, {});
}

Task<> abort_lease(const StreamContext& context, Window& window, std::string_view session,
                   std::optional<std::string_view> table_id) {
  (void)co_await eval_camera(context, window, "abort", session, table_id);
}

}  // namespace

Task<Result<CameraAnswer>> eval_camera(const StreamContext& context, Window& window, std::string_view action,
                                       std::string_view session, std::optional<std::string_view> table_id) {
  const Result<std::string> reply = co_await map_eval_error(
      context, window, "eval_camera", camera_call_script(action, session, table_id), camera_reply_cap_bytes);
  if (!reply) co_return fail(std::string(stream_error::start_eval_failed));
  std::optional<CameraAnswer> answer = read_page_record<CameraAnswer>(*reply, true);
  if (!answer) co_return fail(std::string(stream_error::start_reply_invalid));
  co_return std::move(*answer);
}

Task<Result<>> camera_command(const StreamContext& context, Instant deadline, Window& window, std::string session,
                              std::string table_id) {
  const auto ask = [&](std::string_view action) -> Task<Result<CameraAnswer>> {
    if (Result<ResolvedSession> resolved = video_session_webview(context, session); !resolved) {
      co_return fail(std::move(resolved.error()));
    }
    co_return co_await eval_camera(context, window, action, session, table_id);
  };
  const auto press = [&](std::string_view action, bool confirmed) -> Task<Result<>> {
    CameraPress made{.action = std::string(action), .table_id = table_id, .still_current = [&context, session] {
                       return video_session_current(context, session);
                     }};
    if (confirmed) made.confirm_request = camera_request_text("confirm_close", session, table_id);
    co_return co_await press_camera_control(context.demo, window, std::move(made));
  };
  const auto deadline_reached = [&] { return context.loop.now() >= deadline; };

  // Acquire rounds, 250 ms apart while the room's camera is being opened or closed.
  CameraAnswer acquired;
  while (true) {
    Result<CameraAnswer> answer = co_await ask("acquire");
    if (!answer) co_return fail(std::move(answer.error()));
    if (answer->action != "wait") {
      acquired = std::move(*answer);
      break;
    }
    if (deadline_reached()) co_return fail(std::string(stream_error::source_not_ready));
    co_await sleep_for(context.loop, acquire_pause);
  }

  bool open_now = acquired.action == "open" && acquired.table_id == table_id;
  if (acquired.action == "ready") {
    Result<CameraAnswer> repair = co_await eval_camera(context, window, "repair", session, table_id);
    if (!repair) co_return fail(std::move(repair.error()));
    if (repair->action != "restart" || repair->table_id != table_id) co_return Result<>();
    // Close the stalled camera, then wait for its player to go before opening it again.
    if (Result<> closed = co_await press("camera_close", true); !closed) {
      record_press_failure(context, "close", closed.error());
      co_await abort_lease(context, window, session, table_id);
      co_return Result<>();
    }
    while (true) {
      Result<CameraAnswer> reopened = co_await ask("reopened");
      if (!reopened) co_return fail(std::move(reopened.error()));
      if (reopened->action == "open") break;
      if (deadline_reached()) co_return fail(std::string(stream_error::source_not_ready));
      co_await sleep_for(context.loop, round_pause);
    }
    open_now = true;
  }
  if (!open_now) co_return Result<>();

  if (Result<> opened = co_await press("camera", false); !opened) {
    record_press_failure(context, "open", opened.error());
    co_await abort_lease(context, window, session, table_id);
    co_return Result<>();
  }
  while (true) {
    Result<CameraAnswer> owned = co_await ask("opened");
    if (!owned) co_return fail(std::move(owned.error()));
    if (owned->action == "owned") co_return Result<>();
    if (deadline_reached()) {
      co_await abort_lease(context, window, session, table_id);
      co_return fail(std::string(stream_error::source_not_ready));
    }
    co_await sleep_for(context.loop, round_pause);
  }
}

Task<> camera_close_task(const StreamContext& context, std::string session, std::uint64_t epoch) {
  co_await sleep_for(context.loop, close_delay);
  const std::shared_ptr<Semaphore> turns = context.camera_closes;
  const Semaphore::Permit turn = co_await turns->acquire();
  const std::shared_ptr<Window> window = context.find_window ? context.find_window(window_label::vendor) : nullptr;
  if (!window || !vendor_epoch_current(context, epoch, *window)) co_return;
  const Result<CameraAnswer> answer = co_await eval_camera(context, *window, "close", session, std::nullopt);
  if (!answer || answer->action != "close" || !answer->table_id || !is_evolution_table_id(*answer->table_id)) co_return;
  const std::string table_id = *answer->table_id;
  if (vendor_epoch_current(context, epoch, *window)) {
    const Result<> pressed = co_await press_camera_control(
        context.demo, *window,
        {.action = "camera_close",
         .table_id = table_id,
         .confirm_request = camera_request_text("confirm_close", session, table_id),
         .still_current = [&context, epoch, window] { return vendor_epoch_current(context, epoch, *window); }});
    if (pressed) {
      (void)co_await eval_camera(context, *window, "closed", session, std::nullopt);
      co_return;
    }
  }
  co_await abort_lease(context, *window, session, table_id);
}

}  // namespace quorvane
