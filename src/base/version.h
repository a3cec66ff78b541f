#pragma once

#include <string_view>

namespace quorvane {

// The product version, as package.json gives it.
std::string_view app_version();

}  // namespace quorvane
