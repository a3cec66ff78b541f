#pragma once

#include <string>
#include <string_view>

namespace quorvane::devtools {

// Standard alphabet, with padding.
std::string to_base64(std::string_view bytes);

}  // namespace quorvane::devtools
