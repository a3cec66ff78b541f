#pragma once

#include <optional>
#include <string_view>

#include "platform/files.h"

namespace quorvane {

// The first executable file of that name in the folders of PATH.
std::optional<Path> find_program(std::string_view name);

}  // namespace quorvane
