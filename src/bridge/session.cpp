/*
 * Runs one connection host process for one channel, from its start to a single close. `start`
 * audits the files and starts the child; `queue_line` queues requests, and `pump` writes them, one
 * in flight for each origin. Output comes back through `on_output` to `on_line`, which finds the
 * request by its id. Exits, faults and deadlines all lead to `close`, which settles the lines,
 * tells the page and stops the child; `finish` completes it. `phase_` only moves forward, from
 * starting to closed, so code that resumes after a wait looks at it again.
 */
#include "bridge/session.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/ids.h"
#include "base/record.h"
#include "base/text.h"
#include "base/version.h"
#include "bridge/errors.h"
#include "reports/failure.h"
#include "reports/host_log.h"
#include "reports/report_text.h"

namespace quorvane {
namespace {

constexpr std::size_t close_tail_characters = 1'024;
constexpr std::size_t report_tail_lines = 20;

// The place of an origin in both `queued_` and `in_flight_`.
std::size_t index_of(BridgeSession::Origin origin) { return origin == BridgeSession::Origin::interface ? 0 : 1; }

std::string_view origin_name(BridgeSession::Origin origin) {
  return origin == BridgeSession::Origin::interface ? "interface" : "internal";
}

void record_queue_failure(std::string_view stage, const RequestLine& line, BridgeSession::Origin origin,
                          std::string_view phase) {
  FailureFields fields = {{"origin", std::string(origin_name(origin))}};
  if (!phase.empty()) fields.emplace_back("phase", std::string(phase));
  record_failure("bridge_queue", stage, line.method, std::move(fields));
}

// The error output as the page may show it: redacted, one line per line, its last characters.
std::string page_tail(std::string_view tail) {
  // Redacted before the cut, since a pattern cut in half might no longer be recognized. The cut is
  // made on decoded characters, so it cannot split a UTF-8 sequence.
  std::u32string characters = decode_utf8(redact_text(tail));
  std::ranges::replace_if(characters, [](char32_t c) { return is_control(c) && c != U'\n'; }, U' ');
  if (characters.size() > close_tail_characters) characters.erase(0, characters.size() - close_tail_characters);
  return encode_utf8(characters);
}

Result<Json> outcome_of_reply(const ReplyLine& reply) {
  if (reply.ok) return reply.data;
  const std::string_view code = as_text(member(reply.error, "code")).value_or("");
  // The code is the child's own text, so one that does not look like a plain code gives way to a
  // general one.
  if (is_passable_host_code(code)) return fail(code);
  return fail(bridge_error::request_failed);
}

}  // namespace

// A session must be owned by a shared_ptr: `start` takes a share of it, and events and timers take
// weak pointers.
std::shared_ptr<BridgeSession> BridgeSession::create(const SessionServices& services,
                                                     std::shared_ptr<Channel> channel) {
  return std::shared_ptr<BridgeSession>(new BridgeSession(services, std::move(channel)));
}

BridgeSession::BridgeSession(const SessionServices& services, std::shared_ptr<Channel> channel)
    : services_(services), id_(new_compact_uuid()), channel_(std::move(channel)) {}

// The loop holds the timers' callbacks, and those of the lines own their `Pending`. Without this
// they would stay on the loop until they fire.
BridgeSession::~BridgeSession() {
  cancel_timer(drain_timer_);
  cancel_timer(stop_timer_);
  for (auto& queue : queued_) {
    for (const auto& pending : queue) cancel_timer(pending->timer);
  }
  for (const auto& pending : in_flight_) {
    if (pending) cancel_timer(pending->timer);
  }
}

Task<Result<>> BridgeSession::start() {
  // Keeps the session alive over the waits below, even when its owner lets it go.
  const auto self = shared_from_this();
  // Looking at the disk blocks, so it is done away from the loop, which goes on serving others.
  audit_ = co_await run_blocking(services_.loop, [&files = services_.files, program = services_.launch.program] {
    return audit_host_files(files, program);
  });
  // The session may have been closed during the audit; a child started now would have nobody to
  // stop it.
  if (phase_ != Phase::starting) co_return fail(bridge_error::session_closed);
  // Nothing was started, so there is no start error to hand on; the audit alone explains the
  // failure.
  if (audit_.missing_file) co_return fail_start(std::nullopt);

  const ProcessOptions options{
      .program = services_.launch.program,
      .arguments = services_.launch.arguments,
      .environment = {{"QUORVANE_APP_VERSION", std::string(app_version())}},
      .pipes = ProcessPipes::standard_streams,
      .lifetime = ProcessLifetime::ends_with_parent,
  };
  for (;;) {
    auto started = services_.start_process(options, events());
    if (started) {
      child_ = std::move(*started);
      pid_ = child_->id();
      spawned_at_ = services_.loop.now();
      // Lines are taken only from here on, when `child_` is there for `pump` to write to.
      phase_ = Phase::open;
      write_host_log(*services_.reports, "spawn",
                     {{"session", id_}, {"pid", std::to_string(*pid_)}, {"retries", std::to_string(retries_)}});
      co_return Result<>{};
    }
    // Only a failure that may pass by itself is tried again, and only so often; any other ends the
    // start at once.
    if (!is_passing_start_error(started.error()) || retries_ >= session_limits::start_retries) {
      co_return fail_start(started.error());
    }
    ++retries_;
    // The wait grows with each attempt: one step, then two, then three.
    const Duration wait = session_limits::start_retry_step * retries_;
    LogFields fields = {{"session", id_}, {"attempt", std::to_string(retries_)}};
    for (LogField& field : io_error_log_fields(started.error())) fields.push_back(std::move(field));
    fields.push_back({"waitMs", std::to_string(whole_ms(wait))});
    write_host_log(*services_.reports, "retry", std::move(fields));
    co_await sleep_for(services_.loop, wait);
    // As after the audit: a close during the sleep ends the attempts.
    if (phase_ != Phase::starting) co_return fail(bridge_error::session_closed);
  }
}

ProcessEvents BridgeSession::events() {
  // A weak pointer, so that an event neither keeps the session alive nor reaches it after its end.
  const std::weak_ptr<BridgeSession> weak = weak_from_this();
  ProcessEvents events;
  events.on_output = [weak](std::string_view bytes) {
    if (const auto self = weak.lock()) self->on_output(bytes);
  };
  events.on_error_output = [weak](std::string_view bytes) {
    if (const auto self = weak.lock()) self->error_output_.push(bytes);
  };
  events.on_write_failed = [weak](const IoError& error) {
    if (const auto self = weak.lock()) {
      // Set before the close, which may write the log line with the fault in it at once.
      self->fault_ = "write_failed: " + error.text();
      self->close(CloseReason::transport_error);
    }
  };
  events.on_exit = [weak](ExitCode code) {
    if (const auto self = weak.lock()) self->on_exit(code);
  };
  return events;
}

Result<> BridgeSession::fail_start(std::optional<IoError> error) {
  // Stored first, because `exit_facts` reads it to tell the kind of failure.
  start_error_ = std::move(error);
  const HostExit facts = exit_facts();
  LogFields fields = {{"session", id_}, {"kind", std::string(name_of(facts.kind))}};
  if (start_error_) {
    for (LogField& field : io_error_log_fields(*start_error_)) fields.push_back(std::move(field));
  }
  fields.push_back({"retries", std::to_string(retries_)});
  fields.push_back({"missingFile", facts.missing_file ? safe_file_name(*facts.missing_file).value_or("-") : "-"});
  write_host_log(*services_.reports, "spawn_failed", std::move(fields));
  // There is no child, so this runs through to `finish` and hands over the report before the error
  // is returned.
  close(CloseReason::startup_failed);
  if (facts.kind == HostExitKind::files_missing) {
    return fail("files_missing:" + facts.missing_file.value_or(services_.launch.program.string()));
  }
  return fail(fmt::format("{}:{}", name_of(facts.kind), start_error_ ? start_error_->text() : "-"));
}

// The promise means something else for each origin. For the interface it gives null once the line
// is written, and the reply goes to the page through the channel; for the native side it gives the
// reply's outcome. So the budget covers the interface's wait in the queue, but an internal line's
// wait for its reply too.
Result<Promise<Result<Json>>> BridgeSession::queue_line(Origin origin, RequestLine line, Duration budget) {
  if (phase_ != Phase::open) return fail(bridge_error::session_closed);
  // A reply is matched by its id alone, so an id may be waiting only once, over both origins,
  // queued or in flight.
  const auto waiting = [&](const std::shared_ptr<Pending>& pending) { return pending && pending->line.id == line.id; };
  if (std::ranges::any_of(in_flight_, waiting) ||
      std::ranges::any_of(queued_, [&](const auto& queue) { return std::ranges::any_of(queue, waiting); })) {
    return fail(bridge_error::invalid_request);
  }
  auto& queue = queued_[index_of(origin)];
  const std::size_t limit =
      origin == Origin::interface ? session_limits::interface_queue : session_limits::internal_queue;
  if (queue.size() >= limit) {
    record_queue_failure("busy", line, origin, "");
    return fail(bridge_error::busy);
  }

  auto pending = std::make_shared<Pending>(Pending{origin, std::move(line), Promise<Result<Json>>(services_.loop), {}});
  const std::weak_ptr<BridgeSession> weak = weak_from_this();
  pending->timer = services_.loop.start_timer(services_.loop.now() + budget, [weak, pending] {
    // The timer has fired, so its id is dropped before `settle` could try to cancel it.
    pending->timer.reset();
    if (const auto self = weak.lock()) self->on_deadline(pending);
  });
  queue.push_back(pending);
  // With a free slot the line is written before this call returns.
  pump();
  return pending->outcome;
}

void BridgeSession::pump() {
  // Each origin has its own slot, so a long download for the interface does not hold up the native
  // side. A slot in use leaves the queue as it is until the reply or the deadline frees it.
  for (const Origin origin : {Origin::interface, Origin::internal}) {
    auto& queue = queued_[index_of(origin)];
    auto& flying = in_flight_[index_of(origin)];
    if (phase_ != Phase::open || flying || queue.empty()) continue;
    flying = std::move(queue.front());
    queue.pop_front();
    child_->write(flying->line.text);
    ++written_;
    if (origin == Origin::interface) {
      // From here the interface's budget is spent; the reply has a deadline of its own.
      cancel_timer(flying->timer);
      // Null says only that the line was written; the reply itself goes through the channel.
      flying->outcome.resolve(Json());
      const Duration limit = flying->line.method == session_limits::download_method ? session_limits::download_reply
                                                                                    : session_limits::interface_reply;
      const std::weak_ptr<BridgeSession> weak = weak_from_this();
      // The callback holds this very line, not the slot, which may carry another one by then.
      flying->timer = services_.loop.start_timer(services_.loop.now() + limit, [weak, pending = flying] {
        pending->timer.reset();
        if (const auto self = weak.lock()) self->on_deadline(pending);
      });
    }
  }
}

// A line still in the queue was never written, so it can be dropped and the session goes on. Once
// in flight the origin decides: an interface line closes the session, an internal one fails alone.
void BridgeSession::on_deadline(const std::shared_ptr<Pending>& pending) {
  auto& queue = queued_[index_of(pending->origin)];
  if (const auto found = std::ranges::find(queue, pending); found != queue.end()) {
    queue.erase(found);
    record_queue_failure("expired", pending->line, pending->origin, "queued");
    pending->outcome.resolve(fail(bridge_error::deadline_exceeded));
    return;
  }
  // Neither queued nor in flight: it is settled already.
  if (in_flight_[index_of(pending->origin)] != pending) return;
  record_queue_failure("expired", pending->line, pending->origin, "in_flight");
  if (pending->origin == Origin::interface) {
    // A connection host that leaves the interface without an answer this long is stuck.
    fault_ = "reply_deadline: " + pending->line.method;
    close(CloseReason::budget_expired);
    return;
  }
  // The child may still answer this line. Its id is kept so that `on_line` drops the late reply
  // instead of closing over a stray one; past the limit the oldest id goes.
  expired_ids_.push_back(pending->line.id);
  if (expired_ids_.size() > session_limits::remembered_expired_ids) expired_ids_.pop_front();
  settle(pending, fail(bridge_error::deadline_exceeded));
  pump();
}

// Takes the pointer by value on purpose: callers pass the in-flight slot itself, and the reset
// below would empty a reference to it before its timer and outcome are dealt with.
void BridgeSession::settle(std::shared_ptr<Pending> pending, Result<Json> outcome) {
  auto& flying = in_flight_[index_of(pending->origin)];
  if (flying == pending) flying.reset();
  cancel_timer(pending->timer);
  pending->outcome.resolve(std::move(outcome));
}

void BridgeSession::on_output(std::string_view bytes) {
  // Empty bytes are the end of the stream. When the exit is known too, nothing more can come, and
  // the drain timer need not run out.
  if (bytes.empty()) {
    output_ended_ = true;
    if (exit_code_ && phase_ == Phase::open) close(CloseReason::host_exit);
    return;
  }
  if (phase_ != Phase::open) return;
  auto lines = framer_.push(bytes);
  if (!lines) return fail_protocol(lines.error());
  for (const std::string& line : *lines) {
    on_line(line);
    // A line may close the session; the ones after it in the same chunk are then dropped.
    if (phase_ != Phase::open) return;
  }
}

void BridgeSession::on_line(const std::string& line) {
  auto reply = read_reply_line(line);
  if (!reply) return fail_protocol(reply.error());
  const auto answers = [&](const std::shared_ptr<Pending>& pending) {
    return pending && pending->line.id == reply->id;
  };
  if (const auto& flying = in_flight_[index_of(Origin::interface)]; answers(flying)) {
    ++answered_;
    // The page gets the line as the child wrote it, with the LF that the framer took off.
    const Json message = {{"type", "data"}, {"chunk", line + "\n"}};
    // Without a page nobody reads the replies, so the session ends. `close` clears the slot and
    // its timer, which is why nothing is settled here.
    if (!channel_ || !channel_->send(message)) {
      fault_ = "page_gone";
      close(CloseReason::transport_error);
      return;
    }
    // The caller got its outcome when the line was written; this frees the slot and stops the
    // reply timer.
    settle(flying, Json());
    pump();
    return;
  }
  if (const auto& flying = in_flight_[index_of(Origin::internal)]; answers(flying)) {
    ++answered_;
    settle(flying, outcome_of_reply(*reply));
    pump();
    return;
  }
  // A remembered id excuses one late reply and is then forgotten.
  if (const auto late = std::ranges::find(expired_ids_, reply->id); late != expired_ids_.end()) {
    expired_ids_.erase(late);
    return;
  }
  fail_protocol("reply_stray");
}

void BridgeSession::fail_protocol(std::string fault) {
  fault_ = std::move(fault);
  close(CloseReason::protocol_error);
}

// The exit and the end of the output may come in either order. An exit that comes first waits for
// the output, so that replies written just before it are still read.
void BridgeSession::on_exit(ExitCode code) {
  exit_code_ = code;
  // This is the exit that the close was waiting for.
  if (phase_ == Phase::closing) return finish();
  if (phase_ != Phase::open) return;
  if (output_ended_) return close(CloseReason::host_exit);
  // The wait has a limit, since another process that inherited the pipe could keep it open after
  // the host's end.
  start_timer(drain_timer_, session_limits::output_drain, &BridgeSession::close_after_drain);
}

// The first reason stands and later calls do nothing, so the page hears of one close. The order
// matters: the phase changes first, so that code woken by a settled line cannot queue another, and
// the exit facts are taken before the message that quotes them.
void BridgeSession::close(CloseReason reason) {
  if (phase_ == Phase::closing || phase_ == Phase::closed) return;
  phase_ = Phase::closing;
  close_reason_ = reason;
  cancel_timer(drain_timer_);

  for (auto& queue : queued_) {
    // The queue is emptied before its lines are settled, so nothing can change the list while it
    // is walked.
    for (const auto& pending : std::exchange(queue, {})) {
      cancel_timer(pending->timer);
      pending->outcome.resolve(fail(bridge_error::session_closed));
    }
  }
  // A written line may have been carried out, so its outcome is unknown; the queued ones above
  // surely were not.
  if (const auto flying = in_flight_[index_of(Origin::internal)]) {
    settle(flying,
           fail(reason == CloseReason::protocol_error ? bridge_error::protocol_error : bridge_error::outcome_unknown));
  }
  // The interface's promise was resolved at the write, so only the timer is left. The close
  // message tells the page that no reply will come.
  if (const auto flying = std::exchange(in_flight_[index_of(Origin::interface)], nullptr)) {
    cancel_timer(flying->timer);
  }

  // Only an end of the host's own or a failed start has facts to tell. For the other reasons
  // `exit_` stays empty, and `finish` sends no report.
  if (reason == CloseReason::host_exit || reason == CloseReason::startup_failed) exit_ = exit_facts();
  if (channel_) (void)channel_->send(close_message());
  stop_child(reason);
}

void BridgeSession::stop_child(CloseReason reason) {
  // Without a running child there is no exit to wait for.
  if (!child_ || exit_code_) return finish();
  if (reason == CloseReason::replaced || reason == CloseReason::parent_shutdown) {
    // Let it save its state as it ends; it reads the end of its input as the request to.
    child_->close_input();
    start_timer(stop_timer_, session_limits::stop_grace, &BridgeSession::kill_child);
  } else {
    kill_child();
  }
}

// `on_exit` normally finishes the session after this. The timer does so when no exit is heard.
void BridgeSession::kill_child() {
  child_->kill();
  start_timer(stop_timer_, session_limits::stop_grace, &BridgeSession::finish);
}

void BridgeSession::close_after_drain() { close(CloseReason::host_exit); }

void BridgeSession::send_missed_close() {
  // Without a reason no close has begun, and `close_message` needs one.
  if (channel_ && close_reason_) (void)channel_->send(close_message());
}

void BridgeSession::finish() {
  // The exit and the stop timer may both lead here; only the first gets through.
  if (phase_ == Phase::closed) return;
  phase_ = Phase::closed;
  cancel_timer(stop_timer_);
  write_close_line();
  if (exit_) services_.report_exit(services_.reports, *exit_);
  // Destroying it kills a child that has not ended.
  child_.reset();
  // Woken last, so that whoever waited for `closed` finds the log line written and the child gone.
  for (const Promise<>& waiter : std::exchange(close_waiters_, {})) waiter.resolve();
}

Task<> BridgeSession::closed() {
  if (phase_ == Phase::closed) co_return;
  const Promise<> done(services_.loop);
  // Each caller waits on a promise of its own, and `finish` resolves them all.
  close_waiters_.push_back(done);
  co_await done.wait();
}

HostExit BridgeSession::exit_facts() const {
  HostExit facts;
  facts.kind = classify_host_exit({
      .start_error = start_error_,
      .exit_code = exit_code_,
      .error_output = error_output_.tail(),
      .missing_file = audit_.missing_file,
      .answered = answered_ > 0,
      .single_instance_held = services_.single_instance_held,
  });
  if (exit_code_) {
    facts.exit_code = signed_exit_code(*exit_code_);
    facts.exit_hex = exit_code_hex(*exit_code_);
  }
  // Without a pid no child was started, and `spawned_at_` holds no start to count from.
  facts.since_spawn_ms = pid_ ? static_cast<std::uint64_t>(whole_ms(services_.loop.since(spawned_at_))) : 0;
  facts.retries = retries_;
  facts.missing_file = audit_.missing_file;
  // The kind can say that files are missing although the audit saw the program; the program's path
  // is named then.
  if (!facts.missing_file && facts.kind == HostExitKind::files_missing) {
    facts.missing_file = services_.launch.program.string();
  }
  facts.stderr_first_line = error_output_.first_line();
  facts.stderr_tail = error_output_.last_lines(report_tail_lines);
  facts.file_audit = audit_.lines;
  return facts;
}

// Needs `close_reason_`: `close` sets it first and `send_missed_close` tests it. `exit` is null
// unless exit facts were taken.
Json BridgeSession::close_message() const {
  Json exit;
  if (exit_) {
    exit = {
        {"exitCode", exit_->exit_code ? Json(*exit_->exit_code) : Json()},
        {"exitHex", exit_->exit_hex ? Json(*exit_->exit_hex) : Json()},
        {"sinceSpawnMs", exit_->since_spawn_ms},
        {"kind", name_of(exit_->kind)},
        {"missingFile", exit_->missing_file ? write_json(safe_file_name(*exit_->missing_file)) : Json()},
        {"stderrTail", page_tail(error_output_.tail())},
        {"retries", exit_->retries},
    };
  }
  return {
      {"type", "close"},
      {"code", exit_code_ ? Json(signed_exit_code(*exit_code_)) : Json()},
      {"reason", name_of(*close_reason_)},
      {"exit", exit},
  };
}

void BridgeSession::write_close_line() {
  LogFields fields = {{"session", id_}, {"reason", std::string(name_of(*close_reason_))}};
  fields.push_back({"pid", pid_ ? std::to_string(*pid_) : "-"});
  fields.push_back({"code", exit_code_ ? std::to_string(signed_exit_code(*exit_code_)) : "-"});
  // These fields appear only for a failed start or an end of the host's own; a "-" marks a value
  // that is not known.
  if (exit_) {
    fields.push_back({"kind", std::string(name_of(exit_->kind))});
    fields.push_back({"exitHex", exit_->exit_hex.value_or("-")});
    fields.push_back({"sinceSpawnMs", std::to_string(exit_->since_spawn_ms)});
    fields.push_back({"retries", std::to_string(exit_->retries)});
    fields.push_back({"missingFile", exit_->missing_file ? safe_file_name(*exit_->missing_file).value_or("-") : "-"});
    const std::string first = clean_report_text(exit_->stderr_first_line, 120);
    fields.push_back({"stderr", first.empty() ? "-" : first});
  }
  fields.push_back({"requests", std::to_string(written_)});
  // A late reply to an expired line is not counted here, so the two numbers may differ even when
  // the child answered everything.
  fields.push_back({"replies", std::to_string(answered_)});
  if (!fault_.empty()) fields.push_back({"fault", clean_report_text(fault_, 120)});
  write_host_log(*services_.reports, "close", std::move(fields));
}

// `slot` must be a member of this session, because the callback keeps a reference to it and uses
// it only once the weak pointer shows that the session still exists. A timer already in the slot
// is replaced.
void BridgeSession::start_timer(std::optional<EventLoop::TimerId>& slot, Duration delay,
                                void (BridgeSession::*action)()) {
  cancel_timer(slot);
  const std::weak_ptr<BridgeSession> weak = weak_from_this();
  slot = services_.loop.start_timer(services_.loop.now() + delay, [weak, &slot, action] {
    if (const auto self = weak.lock()) {
      // Emptied before the action runs, as the action may fill it again: `kill_child`, run from
      // `stop_timer_`, starts the next timer in that same slot. Emptying it afterwards would lose
      // that timer's id.
      slot.reset();
      (self.get()->*action)();
    }
  });
}

void BridgeSession::cancel_timer(std::optional<EventLoop::TimerId>& slot) {
  // The slot is emptied as it is read, so a second cancel does nothing.
  if (slot) services_.loop.cancel_timer(*std::exchange(slot, std::nullopt));
}

}  // namespace quorvane
