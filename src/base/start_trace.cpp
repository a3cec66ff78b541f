/*
 * Collects named time marks in one list behind a mutex and gives the list away once.
 */
#include "base/start_trace.h"

#include <algorithm>
#include <chrono>
#include <mutex>

namespace quorvane {
namespace {

// Static initialisation runs before `main`, a few milliseconds after the process was made.
const std::chrono::steady_clock::time_point process_began = std::chrono::steady_clock::now();

std::mutex trace_mutex;
std::vector<StartStep> marked;
bool taken = false;

}  // namespace

void mark_start_step(std::string_view step) {
  // Read before the lock, so waiting for it is not counted. The division drops fractions: 12.9 ms
  // becomes 12.
  const std::int64_t ms = (std::chrono::steady_clock::now() - process_began) / std::chrono::milliseconds(1);
  const std::scoped_lock guard(trace_mutex);
  if (taken || marked.size() >= max_start_steps) return;
  if (std::ranges::any_of(marked, [&](const StartStep& known) { return known.name == step; })) return;
  marked.push_back({std::string(step), ms});
}

std::vector<StartStep> take_start_trace() {
  const std::scoped_lock guard(trace_mutex);
  // Sets the flag and tests its old value under one lock, so only one caller gets the list. Later
  // marks return on the flag before they read the moved-from vector.
  if (std::exchange(taken, true)) return {};
  return std::move(marked);
}

}  // namespace quorvane
