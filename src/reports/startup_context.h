#pragma once

#include <optional>
#include <string_view>

#include "platform/files.h"

namespace quorvane {

// What the failure and panic reports of this process know before any context exists.
struct StartupContext {
  std::optional<Path> data_dir;
  // "app", "keeper" or "updater".
  std::string_view flow = "app";
};

// Replaces both values. `flow` must have static storage.
void set_startup_context(Path data_dir, std::string_view flow);
StartupContext startup_context();

}  // namespace quorvane
