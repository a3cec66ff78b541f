#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/event_loop.h"
#include "base/json.h"
#include "platform/piped_process.h"

namespace quorvane {

// Answers a request of the bridge with a whole reply line, or leaves it unanswered.
using FakeResponder = std::function<std::optional<std::string>(const Json& request)>;

// A connection host played by the test. What it says reaches the bridge on the loop, as the real one's would.
class FakeChild : public std::enable_shared_from_this<FakeChild> {
 public:
  FakeChild(EventLoop& loop, ProcessOptions options, ProcessEvents events, ProcessId pid);

  const ProcessOptions options;
  const ProcessId pid;
  // The lines written to it, without their line feed.
  std::vector<std::string> lines;
  bool input_closed = false;
  bool killed = false;
  // Ends with 0 when its input closes, as the real one does.
  bool exits_when_input_closes = true;
  FakeResponder responder;

  // The requests written to it, read as JSON.
  std::vector<Json> requests() const;
  Json last_request() const;

  void send(std::string bytes);
  void say(std::string error_bytes);
  void answer(const Json& request, Json data);
  // Ends its output, then exits.
  void exit(ExitCode code);
  // Exits while its last output may still be on the way.
  void exit_early(ExitCode code);
  void end_output();
  // Its input breaks, as when it closed its end.
  void break_input(IoError error);
  bool has_exited() const { return exited_; }

  // Called by its PipedProcess.
  void receive(std::string_view bytes);
  void detach() { detached_ = true; }

 private:
  void deliver(std::function<void(ProcessEvents&)> event);

  EventLoop& loop_;
  ProcessEvents events_;
  std::string partial_;
  bool output_ended_ = false;
  bool exited_ = false;
  bool detached_ = false;
};

class FakeConnectionHost {
 public:
  explicit FakeConnectionHost(EventLoop& loop) : loop_(loop) {}

  ProcessStarter starter();

  // Each start takes the next of these, if any, and fails with it.
  std::deque<IoError> start_failures;
  std::vector<ProcessOptions> attempts;
  std::vector<std::shared_ptr<FakeChild>> children;
  // Given to every child it starts.
  FakeResponder responder;

  FakeChild& last() { return *children.back(); }

 private:
  EventLoop& loop_;
};

// Reply lines for `request`, with their line feed.
std::string ok_reply_line(const Json& request, const Json& data);
std::string failed_reply_line(const Json& request, std::string_view code);

}  // namespace quorvane
