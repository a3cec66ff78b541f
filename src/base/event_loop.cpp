/*
 * Wraps each spawned task in a root coroutine that starts suspended, is listed under its id, and
 * is resumed by a posted callback. A panic ends only its own task.
 */
#include "base/event_loop.h"

#include "base/panic.h"

namespace quorvane {

// The outermost coroutine of a spawned task; its frame frees itself at the end.
struct EventLoop::Root {
  struct promise_type {
    Root get_return_object() { return {std::coroutine_handle<promise_type>::from_promise(*this)}; }
    std::suspend_always initial_suspend() { return {}; }
    std::suspend_never final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }
  };

  std::coroutine_handle<> frame;
};

EventLoop::Root EventLoop::run_root(Task<> task, std::uint64_t id) {
  try {
    co_await task;
  } catch (...) {
    report_panic(std::current_exception());
  }
  // Must come before the frame frees itself, or `drop_tasks` could destroy it a second time.
  tasks_.erase(id);
}

void EventLoop::spawn(Task<> task) {
  const std::uint64_t id = ++tasks_spawned_;
  tasks_.emplace(id, run_root(std::move(task), id).frame);
  post([this, id] {
    // Looks the id up again because `drop_tasks` may have destroyed the frame since the post.
    if (const auto found = tasks_.find(id); found != tasks_.end()) found->second.resume();
  });
}

void EventLoop::drop_tasks() {
  while (!tasks_.empty()) tasks_.extract(tasks_.begin()).mapped().destroy();
}

}  // namespace quorvane
