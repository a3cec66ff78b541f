#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

#include "base/event_loop.h"

namespace quorvane {

// A value that arrives once, for one waiting task. Copies share it. Use it on the loop's thread only.
template <typename T = std::monostate>
class Promise {
 public:
  explicit Promise(EventLoop& loop) : state_(std::make_shared<State>(loop)) {}

  // Returns false, and drops the value, when one came before or the waiter has given up. The waiter goes on in a
  // later turn of the loop, never inside this call.
  bool resolve(T value = {}) const {
    if (state_->settled) return false;
    state_->value.emplace(std::move(value));
    settle(state_);
    return true;
  }

  bool is_settled() const { return state_->settled; }

  Task<T> wait() const { return value_of(state_); }
  // Gives nothing when the deadline comes first.
  Task<std::optional<T>> wait_until(Instant deadline) const { return value_by(state_, deadline); }
  Task<std::optional<T>> wait_for(Duration limit) const { return wait_until(state_->loop.now() + limit); }

 private:
  struct State {
    explicit State(EventLoop& owner) : loop(owner) {}

    EventLoop& loop;
    bool settled = false;
    std::optional<T> value;
    std::coroutine_handle<> waiter;
    std::optional<EventLoop::TimerId> timer;
  };

  struct Settled {
    // Also runs when the waiting task is dropped, which must not be resumed afterwards.
    ~Settled() {
      state.waiter = {};
      if (state.timer) state.loop.cancel_timer(*state.timer);
    }
    bool await_ready() const { return state.settled; }
    void await_suspend(std::coroutine_handle<> waiter) { state.waiter = waiter; }
    void await_resume() const {}

    State& state;
  };

  static void settle(const std::shared_ptr<State>& state) {
    if (std::exchange(state->settled, true) || !state->waiter) return;
    state->loop.post([state] {
      if (state->waiter) state->waiter.resume();
    });
  }

  static Task<T> value_of(std::shared_ptr<State> state) {
    co_await Settled{*state};
    co_return std::move(*state->value);
  }

  static Task<std::optional<T>> value_by(std::shared_ptr<State> state, Instant deadline) {
    if (!state->settled) state->timer = state->loop.start_timer(deadline, [state] { settle(state); });
    co_await Settled{*state};
    co_return std::move(state->value);
  }

  std::shared_ptr<State> state_;
};

Task<> sleep_until(EventLoop& loop, Instant deadline);
Task<> sleep_for(EventLoop& loop, Duration duration);

// Runs `work` on the blocking pool and gives its result, or its exception, on the loop. `work` must not touch state
// that the loop owns.
template <typename Work>
Task<std::invoke_result_t<Work&>> run_blocking(EventLoop& loop, Work work) {
  using Value = std::invoke_result_t<Work&>;
  const Promise<std::exception_ptr> finished(loop);
  const auto value = std::make_shared<detail::TaskValue<Value>>();
  loop.offload([&loop, finished, value, job = std::make_shared<Work>(std::move(work))] {
    std::exception_ptr exception;
    try {
      if constexpr (std::is_void_v<Value>) {
        (*job)();
      } else {
        value->return_value((*job)());
      }
    } catch (...) {
      exception = std::current_exception();
    }
    loop.post([finished, exception] { finished.resolve(exception); });
  });
  if (const std::exception_ptr exception = co_await finished.wait()) std::rethrow_exception(exception);
  co_return value->take();
}

}  // namespace quorvane
