/*
 * Each sleep waits on a promise nobody resolves, so only its deadline ends it.
 */
#include "base/async.h"

namespace quorvane {

Task<> sleep_until(EventLoop& loop, Instant deadline) { co_await Promise<>(loop).wait_until(deadline); }

Task<> sleep_for(EventLoop& loop, Duration duration) { return sleep_until(loop, loop.now() + duration); }

}  // namespace quorvane
