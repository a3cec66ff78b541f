/*
 * Runs an event loop on a Boost.Asio `io_context`, with a small thread pool for work that blocks.
 * Posted callbacks and timers run on the thread inside `run`, offloaded work on the pool, and each
 * goes through `run_guarded`, so an exception is reported and does not unwind into Asio. `timers_`
 * has no lock, so timers are started and cancelled on the loop's own thread.
 */
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>

#include <unordered_map>

#include "base/event_loop.h"
#include "base/panic.h"

namespace quorvane {
namespace {

namespace asio = boost::asio;

constexpr std::size_t blocking_workers = 4;

class AsioEventLoop final : public SystemEventLoop {
 public:
  ~AsioEventLoop() override {
    // Joined first, so no worker is still running when the tasks and then the members go.
    pool_.join();
    drop_tasks();
  }

  Instant now() const override { return system_clock().now(); }
  std::int64_t unix_ms() const override { return system_clock().unix_ms(); }
  void block_for(Duration duration) override { system_clock().block_for(duration); }

  void post(Callback callback) override {
    asio::post(context_, [posted = std::move(callback)] { run_guarded(posted); });
  }

  TimerId start_timer(Instant deadline, Callback callback) override {
    const TimerId id = ++timers_started_;
    asio::steady_timer& timer = timers_.try_emplace(id, context_, deadline).first->second;
    timer.async_wait([this, id, due = std::move(callback)](boost::system::error_code) {
      // A timer that was cancelled after it expired still completes; the table says whether it counts.
      if (timers_.erase(id) != 0) run_guarded(due);
    });
    return id;
  }

  // Erasing destroys the `steady_timer`, which cancels its wait. The handler still completes, but
  // finds no entry and skips the callback.
  void cancel_timer(TimerId timer) override { timers_.erase(timer); }

  void offload(Callback work) override {
    asio::post(pool_, [blocking = std::move(work)] {
      set_thread_name("blocking-worker");
      run_guarded(blocking);
    });
  }

  void run() override {
    // Without the guard, `run` would return as soon as nothing is pending.
    const auto keep_running = asio::make_work_guard(context_);
    context_.run();
    // A stopped context refuses to run again until it is restarted.
    context_.restart();
  }

  void stop() override { context_.stop(); }

 private:
  asio::io_context context_;
  asio::thread_pool pool_{blocking_workers};
  // Declared after `context_`, so the timers are destroyed before the context they refer to.
  std::unordered_map<TimerId, asio::steady_timer> timers_;
  TimerId timers_started_ = 0;
};

}  // namespace

std::unique_ptr<SystemEventLoop> SystemEventLoop::create() { return std::make_unique<AsioEventLoop>(); }

}  // namespace quorvane
