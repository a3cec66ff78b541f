/*
 * Simulates an event loop whose clock moves only when a test moves it. `take_next` picks the next
 * callback, posted ones before timers, and sets the clock to a timer's deadline as it takes it.
 * `advance` and `run` repeat that step up to a limit.
 */
#include "base/testing/fake_event_loop.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

constexpr std::int64_t first_unix_ms = 1'767'225'600'000;  // 2026-01-01T00:00:00Z

// Gives a task without a result a value, so that the slot of the other `run` can show its end.
Task<bool> finish(Task<> task) {
  co_await task;
  co_return true;
}

}  // namespace

FakeEventLoop::FakeEventLoop()
    : outer_panic_handler_(set_panic_handler([](const Panic& fault) { ADD_FAILURE() << "panic: " << fault.message; })) {
  set_unix_ms(first_unix_ms);
}

FakeEventLoop::~FakeEventLoop() {
  drop_tasks();
  // A callback may hold a permit whose release posts another.
  while (take_next(Instant::max())) continue;
  // Restored last, so a panic while the tasks are dropped still fails the test.
  set_panic_handler(std::move(outer_panic_handler_));
}

Instant FakeEventLoop::now() const {
  const std::scoped_lock lock(mutex_);
  return now_;
}

std::int64_t FakeEventLoop::unix_ms() const { return whole_ms(now().time_since_epoch()) + unix_offset_ms_; }

// Shifts only the offset: if `unix_ms` reads 100 and `value` is 250, the offset grows by 150 and
// `now` stays put.
void FakeEventLoop::set_unix_ms(std::int64_t value) { unix_offset_ms_ += value - unix_ms(); }

void FakeEventLoop::block_for(Duration duration) {
  const std::scoped_lock lock(mutex_);
  now_ += std::max(duration, Duration::zero());
}

void FakeEventLoop::post(Callback callback) {
  const std::scoped_lock lock(mutex_);
  posted_.push_back(std::move(callback));
}

EventLoop::TimerId FakeEventLoop::start_timer(Instant deadline, Callback callback) {
  // The id in the key makes timers with equal deadlines fire in the order they were started.
  timers_.emplace(std::pair(deadline, ++timers_started_), std::move(callback));
  return timers_started_;
}

void FakeEventLoop::cancel_timer(TimerId timer) {
  std::erase_if(timers_, [timer](const auto& entry) { return entry.first.second == timer; });
}

void FakeEventLoop::advance(Duration duration) {
  const Instant end = now() + duration;
  while (run_next(end)) continue;
  // A callback may have blocked past `end`; the difference is then negative and `block_for` adds
  // nothing.
  block_for(end - now());
}

void FakeEventLoop::run(Task<> task) { run(finish(std::move(task))); }

bool FakeEventLoop::run_next(Instant limit) {
  // The lock is released before the callback runs, because the callback may post or read the
  // clock.
  const Callback next = take_next(limit);
  if (next) run_guarded(next);
  return next != nullptr;
}

EventLoop::Callback FakeEventLoop::take_next(Instant limit) {
  const std::scoped_lock lock(mutex_);
  if (!posted_.empty()) {
    Callback next = std::move(posted_.front());
    posted_.pop_front();
    return next;
  }
  if (timers_.empty() || timers_.begin()->first.first > limit) return nullptr;
  auto timer = timers_.extract(timers_.begin());
  // An overdue timer must not turn the clock back.
  now_ = std::max(now_, timer.key().first);
  return std::move(timer.mapped());
}

}  // namespace quorvane
