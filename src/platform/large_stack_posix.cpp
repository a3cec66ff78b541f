#include <pthread.h>

#include "base/panic.h"
#include "platform/large_stack.h"

namespace quorvane {
namespace {

struct Job {
  const std::function<void()>& work;
  bool finished = false;
};

void* run_job(void* argument) {
  auto& job = *static_cast<Job*>(argument);
  job.finished = run_guarded(job.work);
  return nullptr;
}

}  // namespace

LargeStackOutcome run_with_stack(std::size_t stack_bytes, const std::function<void()>& work) {
  pthread_attr_t attributes;
  if (::pthread_attr_init(&attributes) != 0) return LargeStackOutcome::not_started;
  Job job{work};
  pthread_t thread{};
  const bool started = ::pthread_attr_setstacksize(&attributes, stack_bytes) == 0 &&
                       ::pthread_create(&thread, &attributes, run_job, &job) == 0;
  ::pthread_attr_destroy(&attributes);
  if (!started) return LargeStackOutcome::not_started;
  ::pthread_join(thread, nullptr);
  return job.finished ? LargeStackOutcome::finished : LargeStackOutcome::panicked;
}

}  // namespace quorvane
