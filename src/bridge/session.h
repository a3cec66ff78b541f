#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/async.h"
#include "base/json.h"
#include "base/result.h"
#include "bridge/exit_analysis.h"
#include "bridge/file_audit.h"
#include "bridge/lines.h"
#include "platform/files.h"
#include "platform/piped_process.h"
#include "reports/host_exit_report.h"
#include "reports/report_state.h"
#include "webview/channel.h"

namespace quorvane {

// Why a session ended, as its close message names it.
enum class CloseReason {
  budget_expired,
  host_exit,
  parent_shutdown,
  replaced,
  protocol_error,
  transport_error,
  startup_failed,
};

constexpr auto enum_names(CloseReason) {
  return std::array{"budget_expired", "host_exit",       "parent_shutdown", "replaced",
                    "protocol_error", "transport_error", "startup_failed"};
}

// How the connection host is started: exactly this program with exactly these arguments.
struct HostLaunch {
  Path program;
  std::vector<std::string> arguments;
};

using ExitReporter = std::function<void(const std::shared_ptr<ReportState>&, HostExit)>;

// What every session of one bridge shares; it outlives them all.
struct SessionServices {
  EventLoop& loop;
  ProcessStarter start_process;
  Files& files;
  std::shared_ptr<ReportState> reports;
  // Queues the host-exit report of each connection host that ended or could not start.
  ExitReporter report_exit;
  HostLaunch launch;
  bool single_instance_held = true;
};

namespace session_limits {
inline constexpr std::size_t interface_queue = 32;
inline constexpr std::size_t internal_queue = 16;
// How long a line of the interface, once written, may wait for its reply; the installer's download takes longer.
inline constexpr Duration interface_reply = 45s;
inline constexpr Duration download_reply = 600s;
inline constexpr std::string_view download_method = "downloads.fetch";
// A host that was asked to end is killed when it has not ended after this, and given up after as long again.
inline constexpr Duration stop_grace = 2s;
// After its exit, the host's last lines may still be on their way.
inline constexpr Duration output_drain = 1s;
inline constexpr std::uint32_t start_retries = 2;
inline constexpr Duration start_retry_step = 250ms;
// Ids of internal requests whose budget ran out, whose late replies are dropped.
inline constexpr std::size_t remembered_expired_ids = 16;
}  // namespace session_limits

// One connection host and the driver of its line protocol. At most one line of the interface and one of the native
// side are in flight, each with its deadline, and the replies are matched by id; a line that answers nothing in
// flight, is over the limit or is no reply ends the session as a protocol error. The interface's replies go to the
// channel as {"type": "data", "chunk"}; the end as {"type": "close", "code", "reason", "exit"}. Use it on the loop.
class BridgeSession : public std::enable_shared_from_this<BridgeSession> {
 public:
  enum class Origin { interface, internal };

  // Without a channel the session waits for the next page to bind one (`desktop_bridge_reopen`).
  static std::shared_ptr<BridgeSession> create(const SessionServices& services, std::shared_ptr<Channel> channel);
  ~BridgeSession();
  BridgeSession(const BridgeSession&) = delete;
  BridgeSession& operator=(const BridgeSession&) = delete;

  // Audits the connection host's files and starts it, again after a passing failure. On failure the session closes
  // as "startup_failed", and the error begins with the exit kind: "files_missing:<path>", or the kind, ":" and the
  // start error.
  Task<Result<>> start();

  // 32 lower-case hexadecimal digits.
  const std::string& id() const { return id_; }
  // Whether its request queue is open.
  bool takes_requests() const { return phase_ == Phase::open; }
  bool is_bound() const { return channel_ != nullptr; }
  // Whether its close has completed.
  bool is_closed() const { return phase_ == Phase::closed; }
  void bind(std::shared_ptr<Channel> channel) { channel_ = std::move(channel); }
  // Whether it closed as "startup_failed".
  bool failed_to_start() const { return close_reason_ == CloseReason::startup_failed; }
  // Sends a channel bound after the close the close message that it missed; nothing while the session is open.
  void send_missed_close();

  // Queues a line within its budget, or refuses it at once (`bridge_session_closed`, `bridge_busy`,
  // `bridge_invalid_request` for an id already waiting). The outcome of a line of the interface comes once it is
  // written: null, or `bridge_deadline_exceeded` or `bridge_session_closed`. That of an internal request is its reply's
  // data or an error code.
  Result<Promise<Result<Json>>> queue_line(Origin origin, RequestLine line, Duration budget);

  // Ends the session, once; the child is asked to end or killed.
  void close(CloseReason reason);
  // Returns when the close has completed: the child has ended, the close line is written and the exit reported.
  Task<> closed();

 private:
  enum class Phase { starting, open, closing, closed };

  struct Pending {
    Origin origin;
    RequestLine line;
    Promise<Result<Json>> outcome;
    std::optional<EventLoop::TimerId> timer;
  };

  BridgeSession(const SessionServices& services, std::shared_ptr<Channel> channel);

  ProcessEvents events();
  Result<> fail_start(std::optional<IoError> error);
  void on_output(std::string_view bytes);
  void on_exit(ExitCode code);
  void on_line(const std::string& line);
  void pump();
  void on_deadline(const std::shared_ptr<Pending>& pending);
  void settle(std::shared_ptr<Pending> pending, Result<Json> outcome);
  void fail_protocol(std::string fault);
  void stop_child(CloseReason reason);
  void kill_child();
  void close_after_drain();
  void finish();
  HostExit exit_facts() const;
  Json close_message() const;
  void write_close_line();
  void start_timer(std::optional<EventLoop::TimerId>& slot, Duration delay, void (BridgeSession::*action)());
  void cancel_timer(std::optional<EventLoop::TimerId>& slot);

  const SessionServices& services_;
  const std::string id_;
  std::shared_ptr<Channel> channel_;
  Phase phase_ = Phase::starting;

  FileAudit audit_;
  std::uint32_t retries_ = 0;
  std::optional<IoError> start_error_;
  std::unique_ptr<PipedProcess> child_;
  std::optional<ProcessId> pid_;
  Instant spawned_at_{};

  LineFramer framer_;
  ErrorOutput error_output_;
  bool output_ended_ = false;
  std::optional<ExitCode> exit_code_;
  std::optional<EventLoop::TimerId> drain_timer_;
  std::optional<EventLoop::TimerId> stop_timer_;

  std::array<std::deque<std::shared_ptr<Pending>>, 2> queued_;
  std::array<std::shared_ptr<Pending>, 2> in_flight_;
  std::deque<std::string> expired_ids_;
  std::uint64_t written_ = 0;
  std::uint64_t answered_ = 0;

  std::optional<CloseReason> close_reason_;
  std::string fault_;
  std::optional<HostExit> exit_;
  std::vector<Promise<>> close_waiters_;
};

}  // namespace quorvane
