#pragma once

#include <string>
#include <string_view>

namespace quorvane {

// A path as a double-quoted argument of the Windows command interpreter: "%" doubled, so that nothing in it expands,
// and characters that no file name may hold, or that end the quotes, dropped. Inside the quotes "&", "|" and "^" are
// plain characters. A script that holds such a path begins with `chcp 65001`, so that text beyond ASCII reads as the
// UTF-8 it was written in.
std::string quoted_script_path(std::string_view path);

}  // namespace quorvane
