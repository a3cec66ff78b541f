#pragma once

#include <coroutine>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "base/clock.h"
#include "base/task.h"

namespace quorvane {

// The one thread that owns the program's state. Code between two waits runs undisturbed, so that state needs no
// locks; what may have changed during a wait is checked again after it. Every callback is a boundary for panics.
class EventLoop : public Clock {
 public:
  using Callback = std::function<void()>;
  using TimerId = std::uint64_t;

  // Runs `callback` on the loop, after those posted before. The only way in from another thread.
  virtual void post(Callback callback) = 0;

  virtual TimerId start_timer(Instant deadline, Callback callback) = 0;
  // Does nothing for a timer that has fired.
  virtual void cancel_timer(TimerId timer) = 0;

  // Runs `work` on the small pool for blocking work. See `run_blocking` for a result.
  virtual void offload(Callback work) = 0;

  // Starts `task` on the next turn of the loop and owns it until it ends.
  void spawn(Task<> task);

  // Destroys every unfinished task where it waits. Call it before the objects that the tasks refer to go away.
  void drop_tasks();

 private:
  struct Root;
  Root run_root(Task<> task, std::uint64_t id);

  std::map<std::uint64_t, std::coroutine_handle<>> tasks_;
  std::uint64_t tasks_spawned_ = 0;
};

// The event loop on the system's clock and threads.
class SystemEventLoop : public EventLoop {
 public:
  static std::unique_ptr<SystemEventLoop> create();

  // Returns only after `stop`, and may then be called again.
  virtual void run() = 0;
  virtual void stop() = 0;
};

}  // namespace quorvane
