/*
 * Plays the connection host in memory, so that a test can drive the bridge without a real process.
 * The starter gives the bridge a process handle and keeps the child behind it for the test; both
 * share ownership of that child. Bytes the bridge writes are cut into lines at once, while output,
 * exits and write failures travel back as turns posted to the event loop. The test therefore has
 * to run the loop before the bridge sees any of them.
 */
#include "bridge/testing/fake_connection_host.h"

#include "base/panic.h"

namespace quorvane {
namespace {

constexpr ProcessId first_pid = 4'000;

Json snapshot() {
  return {{"protocolVersion", 1},
          {"logoutPending", false},
          {"connection", "connected"},
          {"hasCredential", true},
          {"clientVersion", "0.0.0"}};
}

class FakePipedProcess final : public PipedProcess {
 public:
  explicit FakePipedProcess(std::shared_ptr<FakeChild> child) : child_(std::move(child)) {}
  ~FakePipedProcess() override {
    // Dropping the handle of a running child counts as a kill, but no exit event follows:
    // detaching also silences events that are already queued.
    if (!child_->has_exited()) child_->killed = true;
    child_->detach();
  }

  ProcessId id() const override { return child_->pid; }
  void write(std::string_view bytes) override { child_->receive(bytes); }
  void close_input() override {
    // The flag is set even when the child is told to stay, so a test can see the close and then
    // choose the exit itself. A second close does nothing.
    if (std::exchange(child_->input_closed, true) || !child_->exits_when_input_closes) return;
    child_->exit(0);
  }
  void kill() override {
    if (child_->has_exited()) return;
    child_->killed = true;
    // As SIGKILL ends a process, on every system the tests run on.
    constexpr ExitCode killed = signal_exit_base + 9;
    child_->exit(killed);
  }

 private:
  std::shared_ptr<FakeChild> child_;
};

}  // namespace

FakeChild::FakeChild(EventLoop& loop, ProcessOptions started, ProcessEvents events, ProcessId id)
    : options(std::move(started)), pid(id), loop_(loop), events_(std::move(events)) {}

std::vector<Json> FakeChild::requests() const {
  std::vector<Json> requests;
  for (const std::string& line : lines) requests.push_back(Json::parse(line));
  return requests;
}

Json FakeChild::last_request() const {
  invariant(!lines.empty(), "nothing was written to the child");
  return Json::parse(lines.back());
}

void FakeChild::send(std::string bytes) {
  if (output_ended_) return;
  deliver([bytes = std::move(bytes)](ProcessEvents& events) {
    if (events.on_output) events.on_output(bytes);
  });
}

void FakeChild::say(std::string error_bytes) {
  if (output_ended_) return;
  deliver([bytes = std::move(error_bytes)](ProcessEvents& events) {
    if (events.on_error_output) events.on_error_output(bytes);
  });
}

void FakeChild::answer(const Json& request, Json data) { send(ok_reply_line(request, data)); }

void FakeChild::exit(ExitCode code) {
  // The end of output is posted before the exit, so the bridge sees both streams end one turn
  // before the exit code. A child whose output has already ended only exits.
  end_output();
  exit_early(code);
}

void FakeChild::exit_early(ExitCode code) {
  // The first exit code wins. Output stays open here, so a later send still reaches the bridge
  // after the exit.
  if (std::exchange(exited_, true)) return;
  deliver([code](ProcessEvents& events) {
    if (events.on_exit) events.on_exit(code);
  });
}

void FakeChild::end_output() {
  if (std::exchange(output_ended_, true)) return;
  deliver([](ProcessEvents& events) {
    // An empty chunk marks the end of a stream.
    if (events.on_output) events.on_output("");
    if (events.on_error_output) events.on_error_output("");
  });
}

void FakeChild::break_input(IoError error) {
  input_closed = true;
  deliver([error](ProcessEvents& events) {
    if (events.on_write_failed) events.on_write_failed(error);
  });
}

void FakeChild::receive(std::string_view bytes) {
  if (input_closed || exited_) return;
  partial_ += bytes;
  // One write may hold several lines or part of one: "a\nb" records "a" and keeps "b", and a
  // following "c\n" records "bc".
  for (std::size_t end = partial_.find('\n'); end != std::string::npos; end = partial_.find('\n')) {
    lines.push_back(partial_.substr(0, end));
    partial_.erase(0, end + 1);
    if (!responder) continue;
    if (auto reply = responder(Json::parse(lines.back()))) send(std::move(*reply));
  }
}

void FakeChild::deliver(std::function<void(ProcessEvents&)> event) {
  // Each event is its own turn of the loop, and none comes after the bridge let go of the process.
  loop_.post([self = shared_from_this(), event = std::move(event)] {
    // Checked when the turn runs, not when it is posted, since the handle may go away in between.
    if (!self->detached_) event(self->events_);
  });
}

ProcessStarter FakeConnectionHost::starter() {
  return [this](const ProcessOptions& options, ProcessEvents events) -> IoResult<std::unique_ptr<PipedProcess>> {
    attempts.push_back(options);
    if (!start_failures.empty()) {
      const IoError error = start_failures.front();
      start_failures.pop_front();
      return fail(error);
    }
    // Failed starts add no child and so use up no id: the first child gets 4000, the next 4001.
    const auto pid = static_cast<ProcessId>(first_pid + children.size());
    auto child = std::make_shared<FakeChild>(loop_, options, std::move(events), pid);
    // The child gets its own copy, so replacing the host's responder later affects only children
    // started after that.
    child->responder = responder;
    children.push_back(child);
    return std::make_unique<FakePipedProcess>(std::move(child));
  };
}

std::string ok_reply_line(const Json& request, const Json& data) {
  const Json reply = {{"id", request.at("id")}, {"ok", true}, {"data", data}, {"bridge", snapshot()}};
  return reply.dump() + "\n";
}

std::string failed_reply_line(const Json& request, std::string_view code) {
  const Json reply = {{"id", request.at("id")},
                      {"ok", false},
                      {"error", {{"code", code}, {"message", "refused by the test"}}},
                      {"bridge", snapshot()}};
  return reply.dump() + "\n";
}

}  // namespace quorvane
