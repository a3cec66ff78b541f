#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace quorvane {

// An absolute path for a fixture, written as on POSIX: "/data" there, "C:/data" on Windows, where a path without a
// drive is relative.
inline Path rooted(std::string_view path) {
#ifdef _WIN32
  return Path("C:" + std::string(path));
#else
  return Path(path);
#endif
}

// A path text written with "/" as the system writes it: with "\\" on Windows.
inline std::string native_separators(std::string text) {
#ifdef _WIN32
  std::ranges::replace(text, '/', '\\');
#endif
  return text;
}

}  // namespace quorvane
