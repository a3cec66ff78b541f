#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include "base/event_loop.h"

namespace quorvane {

// Hands out a fixed number of permits to the tasks of one loop, first come first served. With one permit it is the
// lock that a task holds across waits.
class Semaphore {
  struct State;

 public:
  // Goes back when it is destroyed.
  class [[nodiscard]] Permit {
   public:
    Permit(Permit&&) noexcept = default;
    Permit& operator=(Permit&& other) noexcept;
    ~Permit();

   private:
    friend class Semaphore;
    explicit Permit(std::shared_ptr<State> state) : state_(std::move(state)) {}

    std::shared_ptr<State> state_;
  };

  explicit Semaphore(EventLoop& loop, std::size_t permits = 1);

  std::optional<Permit> try_acquire();
  Task<Permit> acquire();
  // Gives nothing when the deadline comes first.
  Task<std::optional<Permit>> acquire_until(Instant deadline);

  std::size_t available() const;
  std::size_t waiting() const;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace quorvane
