#pragma once

#include <functional>
#include <string>

namespace quorvane {

// Starts a detached thread that runs `work` guarded, under the thread name `name`. Returns false when the system
// refuses a thread; `work` has not run then.
bool start_thread(std::string name, std::function<void()> work);

}  // namespace quorvane
