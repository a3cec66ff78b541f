/*
 * Moves the name and the work into a detached thread, and turns the std::system_error of a refused
 * thread into false.
 */
#include <system_error>
#include <thread>

#include "base/panic.h"
#include "platform/threads.h"

namespace quorvane {

bool start_thread(std::string name, std::function<void()> work) {
  try {
    std::thread([own_name = std::move(name), own_work = std::move(work)] {
      set_thread_name(own_name);
      run_guarded(own_work);
    }).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace quorvane
