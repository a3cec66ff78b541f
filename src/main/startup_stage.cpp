#include "main/startup_stage.h"

#include <mutex>

#include "base/start_trace.h"

namespace quorvane {
namespace {

std::mutex stage_mutex;
std::string_view current_stage = "unknown";

}  // namespace

void set_startup_stage(std::string_view stage) {
  mark_start_step(stage);
  const std::scoped_lock guard(stage_mutex);
  current_stage = stage;
}

std::string_view startup_stage() {
  const std::scoped_lock guard(stage_mutex);
  return current_stage;
}

}  // namespace quorvane
