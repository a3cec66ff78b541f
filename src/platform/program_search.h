#pragma once

#include <optional>
#include <string_view>

#include "platform/files.h"

namespace quorvane {

// The first executable file of that name in the folders of PATH.
std::optional<Path> find_program(std::string_view name);

// The system's own browser of the Chromium family: chromium on PATH on POSIX; Edge where its installer puts it on
// Windows, else on PATH.
std::optional<Path> find_system_browser();

}  // namespace quorvane
