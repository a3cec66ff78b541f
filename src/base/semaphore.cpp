/*
 * Hands permits to coroutines of one event loop in order of arrival. A task that finds none free
 * queues a `Turn` and suspends on its promise. A permit's destructor settles the first unsettled
 * turn or, failing that, raises `available`, so the count rises only when nobody is left to serve
 * and a newcomer cannot overtake. Permits and turns share ownership of the state and may outlive
 * the `Semaphore`.
 */
#include "base/semaphore.h"

#include <list>

#include "base/async.h"

namespace quorvane {

struct Semaphore::State {
  // One task's place in the queue, left again however its wait ends.
  struct Turn {
    explicit Turn(std::shared_ptr<State> of) : state(std::move(of)), granted(state->loop) {
      state->queue.push_back(this);
    }
    ~Turn() { state->queue.remove(this); }

    // Declared before `granted`, whose initialiser reads it.
    std::shared_ptr<State> state;
    Promise<Permit> granted;
  };

  EventLoop& loop;
  std::size_t available;
  std::list<Turn*> queue;
};

Semaphore::Permit& Semaphore::Permit::operator=(Permit&& other) noexcept {
  const Permit released(std::exchange(state_, std::move(other.state_)));
  return *this;
}

Semaphore::Permit::~Permit() {
  if (!state_) return;
  for (State::Turn* turn : state_->queue) {
    // A granted turn stays queued until its task leaves the wait, so it must be passed over here.
    if (turn->granted.is_settled()) continue;
    turn->granted.resolve(Permit(state_));
    return;
  }
  ++state_->available;
}

Semaphore::Semaphore(EventLoop& loop, std::size_t permits) : state_(std::make_shared<State>(loop, permits)) {}

std::optional<Semaphore::Permit> Semaphore::try_acquire() {
  if (state_->available == 0) return std::nullopt;
  --state_->available;
  return Permit(state_);
}

Task<Semaphore::Permit> Semaphore::acquire() {
  if (auto permit = try_acquire()) co_return std::move(*permit);
  const State::Turn turn(state_);
  co_return co_await turn.granted.wait();
}

Task<std::optional<Semaphore::Permit>> Semaphore::acquire_until(Instant deadline) {
  if (auto permit = try_acquire()) co_return permit;
  const State::Turn turn(state_);
  co_return co_await turn.granted.wait_until(deadline);
}

std::size_t Semaphore::available() const { return state_->available; }

std::size_t Semaphore::waiting() const { return state_->queue.size(); }

}  // namespace quorvane
