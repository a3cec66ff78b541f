#pragma once

#include <functional>

#include "base/event_loop.h"

namespace quorvane {

// Calls `on_request` on the loop each time the system asks this process to end: SIGTERM, SIGINT or SIGHUP on POSIX.
// Call it once, before the loop runs.
void watch_termination(EventLoop& loop, std::function<void()> on_request);

}  // namespace quorvane
