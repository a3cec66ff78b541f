#pragma once

#include <cstdio>
#include <cstdlib>
#include <source_location>
#include <string_view>

namespace quorvane {

// A property that a fuzz target checks: when it fails, the input is kept as a crash with the message that says why.
inline void fuzz_expect(bool holds, std::string_view message,
                        std::source_location location = std::source_location::current()) {
  if (holds) return;
  std::fprintf(stderr, "%s:%u: %.*s\n", location.file_name(), static_cast<unsigned>(location.line()),
               static_cast<int>(message.size()), message.data());
  std::abort();
}

}  // namespace quorvane
