#include <algorithm>
#include <cstdlib>

#include "platform/environment.h"

namespace quorvane {

std::optional<std::string> environment_variable(const std::string& name) {
  const char* const value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return value;
}

std::vector<std::string> program_arguments(int argc, char** argv) {
  return {argv + (argc > 0 ? 1 : 0), argv + std::max(argc, 0)};
}

}  // namespace quorvane
