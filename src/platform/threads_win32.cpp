#include <windows.h>

#include <memory>

#include "base/panic.h"
#include "platform/threads.h"

namespace quorvane {
namespace {

struct ThreadStart {
  std::string name;
  std::function<void()> work;
};

DWORD WINAPI run_thread(void* argument) {
  const std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(argument));
  set_thread_name(std::move(start->name));
  run_guarded(start->work);
  return 0;
}

}  // namespace

// The system's own thread start. The detached threads of the C++ library's thread layer, when one ends while the
// next one starts, now and then never run their work or run it without its state, so that a request's thread was
// lost and its caller waited out its 5 s.
bool start_thread(std::string name, std::function<void()> work) {
  auto start = std::make_unique<ThreadStart>(std::move(name), std::move(work));
  const HANDLE thread = ::CreateThread(nullptr, 0, run_thread, start.get(), 0, nullptr);
  if (thread == nullptr) return false;
  start.release();
  ::CloseHandle(thread);
  return true;
}

}  // namespace quorvane
