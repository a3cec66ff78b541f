#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/cpu_times.h"

namespace quorvane {

std::optional<SystemCpuTimes> read_system_cpu_times() {
  // The first line of /proc/stat sums every processor, in clock ticks.
  std::ifstream stat("/proc/stat");
  std::string label;
  std::uint64_t user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0;
  if (!(stat >> label >> user >> nice >> system >> idle >> iowait >> irq >> softirq) || label != "cpu") {
    return std::nullopt;
  }
  const long ticks_per_second = sysconf(_SC_CLK_TCK);
  if (ticks_per_second <= 0) return std::nullopt;
  const std::uint64_t unit = 10'000'000 / static_cast<std::uint64_t>(ticks_per_second);
  const std::uint64_t idle_all = (idle + iowait) * unit;
  return SystemCpuTimes{
      .idle = idle_all, .kernel = (system + irq + softirq) * unit + idle_all, .user = (user + nice) * unit};
}

}  // namespace quorvane
