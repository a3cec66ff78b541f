#pragma once

namespace quorvane {

// Raised once the application has begun to end, and never lowered. Watchers that would reload, relaunch or reopen a
// window stand down once it is set.
bool is_exiting();
void set_exiting();

}  // namespace quorvane
