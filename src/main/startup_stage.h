#pragma once

#include <string_view>

namespace quorvane {

// The start-up step being run, for reports of a failed start: options, instance, keeper, builder, running, then
// the stages of setup. `stage` must have static storage.
void set_startup_stage(std::string_view stage);
// "unknown" before the first stage.
std::string_view startup_stage();

}  // namespace quorvane
