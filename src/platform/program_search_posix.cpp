/*
 * Looks programs up in the folders of PATH, in order, with two standard folders when PATH is
 * unset.
 */
#include <unistd.h>

#include <cstdlib>

#include "base/text.h"
#include "platform/program_search.h"

namespace quorvane {

std::optional<Path> find_program(std::string_view name) {
  const char* const search = std::getenv("PATH");
  for (const std::string_view folder : split(search != nullptr ? search : "/usr/bin:/bin", ':')) {
    if (folder.empty()) continue;
    const Path candidate = Path(std::string(folder)) / std::string(name);
    // Folders usually carry the execute permission too, so access alone would accept them.
    if (::access(candidate.c_str(), X_OK) == 0 && !std::filesystem::is_directory(candidate)) return candidate;
  }
  return std::nullopt;
}

std::optional<Path> find_system_browser() { return find_program("chromium"); }

}  // namespace quorvane
