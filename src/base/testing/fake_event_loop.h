#pragma once

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "base/event_loop.h"
#include "base/panic.h"

namespace quorvane {

// An event loop on a simulated clock. Nothing runs until the test says so, and blocking work runs on the test's own
// thread, in turn. A panic in a task or a callback fails the test.
class FakeEventLoop final : public EventLoop {
 public:
  FakeEventLoop();
  ~FakeEventLoop() override;

  Instant now() const override;
  std::int64_t unix_ms() const override;
  // Moves the clock without running anything.
  void block_for(Duration duration) override;
  void post(Callback callback) override;
  TimerId start_timer(Instant deadline, Callback callback) override;
  void cancel_timer(TimerId timer) override;
  void offload(Callback work) override { post(std::move(work)); }

  void set_unix_ms(std::int64_t value);

  // Runs everything that is due, and then each timer at its own time.
  void advance(Duration duration);
  void run_until_idle() { advance(0s); }

  // Spawns `task` and runs it as far as it gets without time passing. Its result appears in the returned slot.
  template <typename T>
  std::shared_ptr<std::optional<T>> start(Task<T> task) {
    auto slot = std::make_shared<std::optional<T>>();
    spawn(store(std::move(task), slot));
    run_until_idle();
    return slot;
  }

  // Runs `task` to its end, letting time pass as it needs. Panics when that takes more than a simulated day.
  template <typename T>
  T run(Task<T> task) {
    const auto slot = start(std::move(task));
    const Instant limit = now() + 24h;
    while (!*slot) invariant(run_next(limit), "the task never ends");
    return std::move(**slot);
  }
  void run(Task<> task);

 private:
  template <typename T>
  static Task<> store(Task<T> task, std::shared_ptr<std::optional<T>> slot) {
    slot->emplace(co_await task);
  }

  // Runs one posted callback or else one timer due by `limit`; false when there is neither.
  bool run_next(Instant limit);
  Callback take_next(Instant limit);

  mutable std::mutex mutex_;
  Instant now_{1000h};
  std::int64_t unix_offset_ms_ = 0;
  std::deque<Callback> posted_;
  std::map<std::pair<Instant, TimerId>, Callback> timers_;
  TimerId timers_started_ = 0;
  PanicHandler outer_panic_handler_;
};

}  // namespace quorvane
