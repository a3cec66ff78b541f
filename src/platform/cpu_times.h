#pragma once

#include <cstdint>
#include <optional>

namespace quorvane {

// The system's processor times since boot, in 100 ns units, as the share of a busy processor is computed from them:
// idle, kernel (which includes idle) and user. Nothing when the system does not tell.
struct SystemCpuTimes {
  std::uint64_t idle = 0;
  std::uint64_t kernel = 0;
  std::uint64_t user = 0;
};

std::optional<SystemCpuTimes> read_system_cpu_times();

}  // namespace quorvane
