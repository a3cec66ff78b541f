#pragma once

#include <cstddef>
#include <functional>

namespace quorvane {

enum class LargeStackOutcome { finished, panicked, not_started };

// Runs `work` on a thread of its own with a stack of `stack_bytes`, and waits for it.
LargeStackOutcome run_with_stack(std::size_t stack_bytes, const std::function<void()>& work);

}  // namespace quorvane
