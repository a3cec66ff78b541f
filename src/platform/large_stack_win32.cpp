#include <windows.h>

#include "base/panic.h"
#include "platform/large_stack.h"

namespace quorvane {
namespace {

struct Job {
  const std::function<void()>& work;
  bool finished = false;
};

DWORD WINAPI run_job(void* argument) {
  auto& job = *static_cast<Job*>(argument);
  job.finished = run_guarded(job.work);
  return 0;
}

}  // namespace

LargeStackOutcome run_with_stack(std::size_t stack_bytes, const std::function<void()>& work) {
  Job job{work};
  const HANDLE thread = ::CreateThread(nullptr, stack_bytes, run_job, &job, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) return LargeStackOutcome::not_started;
  ::WaitForSingleObject(thread, INFINITE);
  ::CloseHandle(thread);
  return job.finished ? LargeStackOutcome::finished : LargeStackOutcome::panicked;
}

}  // namespace quorvane
