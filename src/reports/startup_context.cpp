#include "reports/startup_context.h"

#include <mutex>

namespace quorvane {
namespace {

std::mutex context_mutex;
StartupContext context;

}  // namespace

void set_startup_context(Path data_dir, std::string_view flow) {
  const std::scoped_lock lock(context_mutex);
  context = {std::move(data_dir), flow};
}

StartupContext startup_context() {
  const std::scoped_lock lock(context_mutex);
  return context;
}

}  // namespace quorvane
