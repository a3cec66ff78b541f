/*
 * Carries out the commands that open, answer, poll and stop a video stream whose source is a
 * script in the vendor page. An open registers the session, reveals the window if asked, runs the
 * camera command unless the table is a speed one, then starts the source and polls it for an SDP
 * offer. The answer and the control polls reach the page by the same script calls. Other work on
 * the loop can run during a co_await, so the session is resolved again after a page call before
 * its result is handed on. A failed open or answer, or a final status, ends in
 * stop_stream_session.
 */
#include "video_stream/stream_commands.h"

#include <cmath>
#include <limits>

#include "base/async.h"
#include "video_stream/camera.h"
#include "video_stream/stream_words.h"

namespace quorvane {
namespace {

constexpr std::size_t start_reply_cap_bytes = 512;
constexpr std::size_t offer_reply_cap_bytes = 40'000;
constexpr std::size_t answer_reply_cap_bytes = 512;
constexpr std::size_t control_reply_cap_bytes = 2'048;
// Shared by the camera command and the tries to start the source; the offer window begins only
// once the source reports "starting".
constexpr Duration start_window = 6s;
constexpr Duration offer_window = 9s;
constexpr Duration start_retry_pause = 250ms;
constexpr Duration offer_poll_pause = 150ms;
constexpr Duration cpu_sample_spacing = 500ms;
constexpr std::uint32_t side_max_pixels = 16'384;
constexpr std::uint32_t target_height_max = 2'160;
constexpr std::uint32_t freeze_max_ms = 60'000;

// The reasons start_source passes on to its caller; a reason outside this list becomes the general
// "unavailable" code.
constexpr std::array<std::string_view, 8> start_reasons = {
    "video_source_ended",     "video_source_error",       "video_stream_limit",       "video_source_paused",
    "video_source_not_ready", "video_source_not_playing", "video_source_unavailable", "video_capture_unavailable"};
constexpr std::array<std::string_view, 7> states = {"starting",   "offered", "connecting", "connected",
                                                    "recovering", "ended",   "error"};
constexpr std::array<std::string_view, 3> source_kinds = {"element_capture", "stream_clone", "none"};
constexpr std::array<std::string_view, 4> codecs = {"video/VP8", "video/VP9", "video/AV1", "video/H264"};
constexpr std::array<std::string_view, 4> limitations = {"none", "cpu", "bandwidth", "other"};

template <std::size_t count>
bool is_one_of(const std::array<std::string_view, count>& words, std::string_view word) {
  return std::ranges::find(words, word) != words.end();
}

// An absent value passes. The finite check matters for the ranges without an upper bound, where
// infinity has to be refused.
bool within(const std::optional<double>& value, double low, double high) {
  return !value || (std::isfinite(*value) && *value >= low && *value <= high);
}

bool is_valid_metrics(const StreamMetrics& metrics) {
  constexpr double unbounded = std::numeric_limits<double>::max();
  return within(metrics.host_cpu_percent, 0, 100) && within(metrics.encode_ms, 0, unbounded) &&
         within(metrics.queue_ms, 0, unbounded) && within(metrics.copy_mbps, 0, unbounded) &&
         within(metrics.health_score, 0, 100) && within(metrics.health_coverage, 0, 100) &&
         (!metrics.codec || is_one_of(codecs, *metrics.codec)) &&
         (!metrics.quality_limitation || is_one_of(limitations, *metrics.quality_limitation)) &&
         within(metrics.requested_fps, 1, 60) && within(metrics.applied_fps, 1, 60) &&
         (!metrics.profile_reason || profile_reason_ok(*metrics.profile_reason));
}

// The sizes are unsigned, so only their upper limits need a check; zero passes. One bad metric
// refuses the whole status.
bool is_valid_status(const StreamStatus& status) {
  return status.width <= side_max_pixels && status.height <= side_max_pixels &&
         status.target_height <= target_height_max && (!status.metrics || is_valid_metrics(*status.metrics)) &&
         is_one_of(source_kinds, status.source_kind) && is_one_of(states, status.state) &&
         (!status.reason || reason_ok(*status.reason));
}

std::string error(std::string_view code) { return std::string(code); }

std::shared_ptr<Window> find(const StreamContext& context, std::string_view label) {
  return context.find_window ? context.find_window(label) : nullptr;
}

// Sends "start" until the page reports "starting", and tries again only for a source that is
// paused or not ready. `offer_deadline` is written on success alone.
Task<Result<>> start_source(const StreamContext& context, const StreamOpen& request, Instant start_deadline,
                            Instant& offer_deadline) {
  while (true) {
    // Resolved anew in each round, since the session may have been stopped or the window replaced
    // during the pause. It also renews the session's last use.
    Result<ResolvedSession> resolved = video_session_webview(context, request.session);
    if (!resolved) co_return fail(std::move(resolved.error()));
    const Result<std::string> reply = co_await map_eval_error(
        context, *resolved->window, "eval_start",
        source_call_script("start", Json::array({request.session, request.table_id})), start_reply_cap_bytes);
    if (!reply) co_return fail(error(stream_error::start_eval_failed));
    const std::optional<Mailbox> mailbox = read_page_record<Mailbox>(*reply);
    if (!mailbox) co_return fail(error(stream_error::start_reply_invalid));
    if (mailbox->state == "starting") {
      offer_deadline = context.loop.now() + offer_window;
      co_return Result<>();
    }
    const std::string reason = mailbox->reason.value_or("");
    const bool retried = reason == stream_error::source_paused || reason == stream_error::source_not_ready;
    // The deadline is checked before the pause, so one last try may begin just after it: a refusal
    // at 5.9 s sleeps until about 6.15 s and asks once more, and a refusal then is final.
    if (retried && context.loop.now() < start_deadline) {
      co_await sleep_for(context.loop, start_retry_pause);
      continue;
    }
    co_return fail(is_one_of(start_reasons, reason) ? reason : error(stream_error::unavailable));
  }
}

// Polls the page until it leaves "starting". Each round resolves the session first, so a stop
// during the pause ends the wait.
Task<Result<Json>> wait_for_offer(const StreamContext& context, const StreamOpen& request, Instant offer_deadline) {
  while (true) {
    Result<ResolvedSession> resolved = video_session_webview(context, request.session);
    if (!resolved) co_return fail(std::move(resolved.error()));
    const Result<std::string> reply =
        co_await map_eval_error(context, *resolved->window, "eval_offer",
                                source_call_script("offer", Json::array({request.session})), offer_reply_cap_bytes);
    if (!reply) co_return fail(error(stream_error::offer_eval_failed));
    const std::optional<Mailbox> mailbox = read_page_record<Mailbox>(*reply);
    if (!mailbox) co_return fail(error(stream_error::offer_reply_invalid));
    if (mailbox->state == "starting") {
      // Looked at only while the page is still "starting": an offer found by a poll at 9.05 s,
      // after a pause begun at 8.9 s, is still taken.
      if (context.loop.now() >= offer_deadline) co_return fail(error(stream_error::connection_timeout));
      co_await sleep_for(context.loop, offer_poll_pause);
      continue;
    }
    if (mailbox->state == "offered") {
      if (!mailbox->sdp || !check_video_sdp(*mailbox->sdp)) co_return fail(error(stream_error::offer_invalid));
      // The session may have ended while the page call was pending; its offer must not be returned
      // as if the stream were open.
      if (Result<ResolvedSession> again = video_session_webview(context, request.session); !again) {
        co_return fail(std::move(again.error()));
      }
      co_return Json{{"session", request.session}, {"sdp", *mailbox->sdp}};
    }
    const std::string reason = mailbox->reason.value_or("");
    // Unlike start_source, which has a fixed list, this passes on any reason that reason_ok
    // accepts.
    co_return fail(reason_ok(reason) ? reason : error(stream_error::offer_failed));
  }
}

// Everything of an open after its registration; any failure stops the session.
Task<Result<Json>> open_registered(const StreamContext& context, const StreamOpen& request, bool speed) {
  // The steps run in order and the first to fail ends the open, each under its own reason. A
  // vendor window that is missing or closed is recorded as a failed unminimize.
  if (request.reveal) {
    const std::shared_ptr<Window> vendor = find(context, window_label::vendor);
    if (!vendor || !vendor->is_open() || !co_await vendor->unminimize()) {
      record_open_failure(context, "reveal_unminimize");
      co_return fail(error(stream_error::unavailable));
    }
    if (!co_await vendor->show()) {
      record_open_failure(context, "reveal_show");
      co_return fail(error(stream_error::unavailable));
    }
    if (!co_await vendor->take_focus()) {
      record_open_failure(context, "reveal_focus");
      co_return fail(error(stream_error::unavailable));
    }
  }
  // Taken after the reveal, so slow window work does not shorten the 6 s. The camera does: if it
  // needs 4 s, about 2 s remain for retries of the start.
  const Instant start_deadline = context.loop.now() + start_window;
  if (!speed) {
    Result<ResolvedSession> resolved = video_session_webview(context, request.session);
    if (!resolved) co_return fail(std::move(resolved.error()));
    const Result<> camera =
        co_await camera_command(context, start_deadline, *resolved->window, request.session, request.table_id);
    if (!camera) co_return fail(camera.error());
  }
  // Only a starting value; start_source replaces it before wait_for_offer reads it.
  Instant offer_deadline = context.loop.now();
  if (Result<> started = co_await start_source(context, request, start_deadline, offer_deadline); !started) {
    co_return fail(std::move(started.error()));
  }
  co_return co_await wait_for_offer(context, request, offer_deadline);
}

// Hands the receiver's SDP to the page and accepts "connecting" as the one good state. For other
// states the page's own reason is dropped in favour of "unavailable".
Task<Result<>> answer_session(const StreamContext& context, Window& vendor, const std::string& session,
                              const std::string& sdp) {
  const Result<std::string> reply =
      co_await map_eval_error(context, vendor, "eval_answer", source_call_script("answer", Json::array({session, sdp})),
                              answer_reply_cap_bytes);
  if (!reply) co_return fail(error(stream_error::answer_eval_failed));
  const std::optional<Mailbox> mailbox = read_page_record<Mailbox>(*reply);
  if (!mailbox) co_return fail(error(stream_error::answer_reply_invalid));
  if (mailbox->state != "connecting") co_return fail(error(stream_error::unavailable));
  if (Result<ResolvedSession> again = video_session_webview(context, session); !again) {
    co_return fail(std::move(again.error()));
  }
  co_return Result<>();
}

}  // namespace

std::optional<StreamStatus> read_stream_status(std::string_view reply) {
  const auto json = parse_json_strict(reply, 4);
  if (!json) return std::nullopt;
  Json shaped = array_as_object<StreamStatus>(*json);
  if (!shaped.is_object()) return std::nullopt;
  // The metrics are a record inside the record and may come as an array too, so they are given
  // their keys separately before the strict read.
  if (const auto metrics = shaped.find("metrics"); metrics != shaped.end()) {
    *metrics = array_as_object<StreamMetrics>(*metrics);
  }
  Result<StreamStatus> status = read_json<StreamStatus>(shaped);
  if (!status || !is_valid_status(*status)) return std::nullopt;
  return std::move(*status);
}

std::optional<StreamControl> read_stream_control(const Json& argument) {
  Json shaped = argument;
  // The fourth field may be left out: [true, 720, 0] becomes [true, 720, 0, false]. This matches
  // the object form, where framesFresh has a default.
  if (argument.is_array() && argument.size() == 3) shaped.push_back(false);
  shaped = array_as_object<StreamControl>(shaped);
  if (!shaped.is_object()) return std::nullopt;
  Result<StreamControl> control = read_json<StreamControl>(shaped);
  if (!control) return std::nullopt;
  return *control;
}

// The checks up to the registration leave the session table untouched, so their failures return
// without a stop. From the registration on, a failure has to stop the session.
Task<Result<Json>> stream_open(const StreamContext& context, StreamOpen request) {
  const std::optional<StreamTable> table = classify_stream_table(request.table_id);
  if (!table || !is_canonical_session_id(request.session)) co_return fail(error(stream_error::invalid_request));
  const bool speed = *table == StreamTable::speed;
  // The epoch ties the session to the present vendor window; register_session drops sessions that
  // carry another one.
  const std::optional<std::uint64_t> epoch = context.live.vendor_window_epoch();
  if (!epoch) {
    record_open_failure(context, "no_epoch");
    co_return fail(error(stream_error::unavailable));
  }
  const std::shared_ptr<Window> vendor = find(context, window_label::vendor);
  if (!vendor) {
    record_open_failure(context, "no_vendor");
    co_return fail(error(stream_error::unavailable));
  }
  const VendorHosts& hosts = context.live.hosts();
  // A speed table is recognised by the host of the window's current address, so a window without
  // an address is refused. Other tables need an Evolution page.
  const bool video_page = speed ? vendor->url() && is_speed_vendor_host(hosts, host_of_url(*vendor->url()))
                                : is_evolution_page(hosts, vendor.get());
  if (!video_page) {
    record_open_failure(context, speed ? "not_speed" : "not_evolution");
    co_return fail(error(stream_error::unavailable));
  }
  const Instant started = context.loop.now();
  // A refused registration returns without stopping anything: the id may belong to a stream that
  // is already open, and a stop here would tear that one down.
  if (Result<> registered = context.sessions.register_session(request.session, *epoch, request.reveal, speed, started);
      !registered) {
    co_return fail(std::move(registered.error()));
  }
  Result<Json> opened = co_await open_registered(context, request, speed);
  log_stream_health(context, "open", opened ? std::string_view("ok") : std::string_view(opened.error()), started);
  // The stop also retires the id, so another attempt needs a new id for as long as this one stays
  // retired.
  if (!opened) stop_stream_session(context, request.session);
  co_return opened;
}

// Each session takes one answer. A refusal before the page call leaves the session as it is, while
// a failure after `answered` is set stops it.
Task<Result<>> stream_answer(const StreamContext& context, std::string session, std::string sdp,
                             std::shared_ptr<Window> caller) {
  if (!is_canonical_session_id(session) || !check_video_sdp(sdp)) co_return fail(error(stream_error::invalid_request));
  const Instant started = context.loop.now();
  Result<ResolvedSession> resolved = video_session_webview(context, session);
  if (!resolved) co_return fail(std::move(resolved.error()));
  StreamSession* entry = context.sessions.find(session);
  if (!entry || entry->epoch != resolved->epoch || entry->answered) co_return fail(error(stream_error::unavailable));
  // Set before the wait, so that a second answer arriving while the page call is pending is
  // refused.
  entry->answered = true;
  // Copied now because `entry` points into the session table and may dangle after the wait, if a
  // stop erases the session meanwhile.
  const bool reveal = entry->reveal;
  Result<> answered = co_await answer_session(context, *resolved->window, session, sdp);
  // The open gave the focus to the vendor window for a revealed stream; here it goes back to the
  // caller.
  if (answered && reveal && caller) caller->focus();
  log_stream_health(context, "answer", answered ? std::string_view("ok") : std::string_view(answered.error()), started);
  if (!answered) stop_stream_session(context, session);
  co_return answered;
}

// One control poll: sends the receiver's feedback with the processor share and returns the page's
// status. Resolving the session renews its lease, so regular polls keep a stream alive.
Task<Result<StreamStatus>> stream_status(const StreamContext& context, std::string session, StreamControl control) {
  if (!is_canonical_session_id(session) || control.tile_height > side_max_pixels || control.freeze_ms > freeze_max_ms) {
    co_return fail(error(stream_error::invalid_request));
  }
  const Instant started = context.loop.now();
  // The exits below go through here, so each leaves one health record. A status is recorded by its
  // reason if it has one, else by its state: "error" with the reason "video_source_ended" is
  // logged as "video_source_ended".
  const auto finish = [&](Result<StreamStatus> outcome) {
    std::string_view recorded;
    if (!outcome) {
      recorded = outcome.error();
    } else {
      recorded = outcome->reason ? std::string_view(*outcome->reason) : std::string_view(outcome->state);
    }
    log_stream_health(context, "control", recorded, started);
    return outcome;
  };
  Result<ResolvedSession> resolved = video_session_webview(context, session);
  if (!resolved) co_return finish(fail(std::move(resolved.error())));
  // An unknown share is sent as null rather than 0, which would read as an idle processor.
  const std::optional<double> share = sample_host_cpu(context);
  const Json feedback = {{"visible", control.visible},
                         {"tileHeight", control.tile_height},
                         {"freezeMs", control.freeze_ms},
                         {"framesFresh", control.frames_fresh},
                         {"hostCpuPercent", share ? Json(*share) : Json()}};
  const Result<std::string> reply =
      co_await map_eval_error(context, *resolved->window, "eval_control",
                              source_call_script("control", Json::array({session, feedback})), control_reply_cap_bytes);
  if (!reply) co_return finish(fail(error(stream_error::control_eval_failed)));
  std::optional<StreamStatus> status = read_stream_status(*reply);
  if (!status) co_return finish(fail(error(stream_error::control_reply_invalid)));
  if (Result<ResolvedSession> again = video_session_webview(context, session); !again) {
    co_return finish(fail(std::move(again.error())));
  }
  // The session is stopped, yet the status is still returned as a success, so the caller learns
  // the final state and its reason.
  if (status->state == "ended" || status->state == "error") stop_stream_session(context, session);
  co_return finish(std::move(*status));
}

// Retires the id first, then tells the page. The scripts are sent without waiting for a result,
// which lets this run outside a coroutine.
void stop_stream_session(const StreamContext& context, std::string_view session) {
  const std::optional<StreamSession> stopped = context.sessions.retire(session, context.loop.now());
  if (const std::shared_ptr<Window> vendor = find(context, window_label::vendor)) {
    vendor->evaluate(source_call_script("stop", Json::array({std::string(session)})));
    // For an id not in the table it is unknown whether the stream was a speed one, so the release
    // is sent in that case too.
    if (!stopped || !stopped->speed) vendor->evaluate(camera_call_script("release", session));
  }
  // The close task needs a session that was really held. A second stop of the same id finds none
  // and spawns no second task.
  if (stopped && !stopped->speed) {
    if (const std::optional<std::uint64_t> epoch = context.live.vendor_window_epoch()) {
      context.loop.spawn(camera_close_task(context, std::string(session), *epoch));
    }
  }
}

void stop_video_streams(const StreamContext& context) {
  // Since no id is retired, the same ids may be opened again at once. No camera release or close
  // task is started here either.
  context.sessions.clear();
  if (const std::shared_ptr<Window> vendor = find(context, window_label::vendor)) {
    vendor->evaluate("window.__quorvaneVideoSource && window.__quorvaneVideoSource.stopAll()");
  }
  if (const std::shared_ptr<Window> main = find(context, window_label::main)) {
    main->evaluate("window.__quorvaneVideoReceiver && window.__quorvaneVideoReceiver.reset()");
  }
}

// The share comes from the difference between two readings, so the first call has nothing to give.
// The sample lives in the session table and outlasts its clear().
std::optional<double> sample_host_cpu(const StreamContext& context) {
  HostCpuSample& sample = context.sessions.cpu;
  const Instant now = context.loop.now();
  if (sample.sampled_at) {
    // A clock reading earlier than the last sample counts as no time passed, and the stored share
    // is returned.
    const Duration since = now < *sample.sampled_at ? Duration::zero() : now - *sample.sampled_at;
    if (since < cpu_sample_spacing) return sample.share_percent;
  }
  const std::optional<CpuTimes> times = context.read_cpu_times ? context.read_cpu_times() : std::nullopt;
  if (!times) {
    // Only the share is dropped. The old counters and their time stay, so the next call may read
    // again without a new 500 ms wait and compares over the longer span.
    sample.share_percent.reset();
    return std::nullopt;
  }
  std::optional<double> share;
  // Counters that went backwards give no share, as the unsigned subtractions below would wrap
  // around.
  if (const std::optional<CpuTimes>& before = sample.previous;
      before && times->idle >= before->idle && times->kernel >= before->kernel && times->user >= before->user) {
    const std::uint64_t idle = times->idle - before->idle;
    const std::uint64_t kernel = times->kernel - before->kernel;
    const std::uint64_t user = times->user - before->user;
    const bool overflows = kernel > std::numeric_limits<std::uint64_t>::max() - user;
    // Kernel time already includes idle, so kernel plus user is the whole. With differences of 600
    // idle, 700 kernel and 300 user, the total is 1000 and the share (1000 - 600) * 100 / 1000 =
    // 40 percent.
    if (const std::uint64_t total = kernel + user; !overflows && total > 0 && total >= idle) {
      share = static_cast<double>(total - idle) * 100.0 / static_cast<double>(total);
    }
  }
  // Stored even without a share: the new counters become the base for the next difference, and the
  // empty result is held for 500 ms like any other.
  sample = {.previous = *times, .share_percent = share, .sampled_at = now};
  return share;
}

}  // namespace quorvane
