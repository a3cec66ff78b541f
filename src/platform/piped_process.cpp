#include "platform/piped_process.h"

#include <condition_variable>
#include <mutex>

#include "platform/threads.h"

namespace quorvane {
namespace {

constexpr std::size_t max_unwritten_bytes = std::size_t{64} << 20U;
// A child that writes faster than the loop reads is made to wait.
constexpr int max_undelivered_events = 32;

// What the loop shares with the threads that wait on the child. Anonymous pipes on Windows can only be used blocking,
// so each has a thread, on both systems.
class Pumps : public std::enable_shared_from_this<Pumps> {
 public:
  Pumps(EventLoop& loop, std::unique_ptr<Process> started, ProcessEvents events)
      : process(std::move(started)), loop_(loop), events_(std::make_shared<ProcessEvents>(std::move(events))) {}

  bool start() {
    const auto self = shared_from_this();
    return start_thread("child-output", [self] { self->pump(ProcessOutput::output, &ProcessEvents::on_output); }) &&
           start_thread("child-errors",
                        [self] { self->pump(ProcessOutput::error_output, &ProcessEvents::on_error_output); }) &&
           start_thread("child-input", [self] { self->pump_input(); }) &&
           start_thread("child-exit", [self] { self->await_exit(); });
  }

  void write(std::string_view bytes) {
    const std::scoped_lock lock(mutex_);
    if (input_closed_) return;
    if (unwritten_.size() + bytes.size() > max_unwritten_bytes) {
      input_closed_ = true;
      post_locked(&ProcessEvents::on_write_failed, IoError{io_kind::would_block});
    } else {
      unwritten_ += bytes;
    }
    input_changed_.notify_one();
  }

  void close_input() {
    const std::scoped_lock lock(mutex_);
    input_closed_ = true;
    input_changed_.notify_one();
  }

  // From here on nothing reaches the loop.
  void abandon() {
    close_input();
    std::shared_ptr<ProcessEvents> released;
    const std::scoped_lock lock(mutex_);
    released = std::move(events_);
    delivered_.notify_all();
  }

  const std::unique_ptr<Process> process;

 private:
  template <typename Handler>
  void pump(ProcessOutput stream, Handler handler) {
    for (bool ended = false; !ended;) {
      std::string bytes = process->read(stream);
      ended = bytes.empty();
      deliver(handler, std::move(bytes));
    }
  }

  void pump_input() {
    for (std::string bytes; !(bytes = take_unwritten()).empty();) {
      if (const auto written = process->write(bytes); !written) {
        close_input();
        deliver(&ProcessEvents::on_write_failed, written.error());
        break;
      }
    }
    process->close_input();
  }

  // Empty once the input is closed and all of it written.
  std::string take_unwritten() {
    std::unique_lock lock(mutex_);
    input_changed_.wait(lock, [this] { return input_closed_ || !unwritten_.empty(); });
    return std::exchange(unwritten_, {});
  }

  void await_exit() {
    constexpr ExitCode unknown = ~ExitCode{0};
    deliver(&ProcessEvents::on_exit, process->wait(std::nullopt).value_or(unknown).value_or(unknown));
  }

  template <typename Handler, typename Argument>
  void deliver(Handler handler, Argument argument) {
    std::unique_lock lock(mutex_);
    delivered_.wait(lock, [this] { return !events_ || undelivered_ < max_undelivered_events; });
    if (events_) post_locked(handler, std::move(argument));
  }

  template <typename Handler, typename Argument>
  void post_locked(Handler handler, Argument argument) {
    ++undelivered_;
    loop_.post([self = shared_from_this(), handler, value = std::move(argument)] {
      // A copy, because the handler may destroy the process object.
      const auto events = self->take_delivery();
      if (events && (*events).*handler) ((*events).*handler)(value);
    });
  }

  std::shared_ptr<ProcessEvents> take_delivery() {
    const std::scoped_lock lock(mutex_);
    if (undelivered_-- >= max_undelivered_events) delivered_.notify_all();
    return events_;
  }

  EventLoop& loop_;
  std::shared_ptr<ProcessEvents> events_;
  std::mutex mutex_;
  std::condition_variable input_changed_;
  std::condition_variable delivered_;
  std::string unwritten_;
  int undelivered_ = 0;
  bool input_closed_ = false;
};

class PumpedProcess final : public PipedProcess {
 public:
  explicit PumpedProcess(std::shared_ptr<Pumps> pumps) : pumps_(std::move(pumps)) {}

  ~PumpedProcess() override {
    pumps_->abandon();
    kill();
  }

  ProcessId id() const override { return pumps_->process->id(); }
  void write(std::string_view bytes) override { pumps_->write(bytes); }
  void close_input() override { pumps_->close_input(); }
  void kill() override { pumps_->process->kill(); }

 private:
  std::shared_ptr<Pumps> pumps_;
};

}  // namespace

ProcessStarter system_process_starter(EventLoop& loop) {
  return [&loop](const ProcessOptions& options, ProcessEvents events) -> IoResult<std::unique_ptr<PipedProcess>> {
    const auto pumps = std::make_shared<Pumps>(loop, TRY(Process::start(options)), std::move(events));
    auto process = std::make_unique<PumpedProcess>(pumps);
    if (!pumps->start()) return fail(IoError{});
    return process;
  };
}

}  // namespace quorvane
