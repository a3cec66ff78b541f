#include <unistd.h>

#include <cstdlib>

#include "base/text.h"
#include "platform/process.h"
#include "platform/shell.h"

namespace quorvane {
namespace {

constexpr std::uint32_t opener_missing = 2;
constexpr Duration opener_patience = 5s;

std::optional<Path> find_on_path(std::string_view program) {
  const char* const search = std::getenv("PATH");
  for (const std::string_view folder : split(search != nullptr ? search : "/usr/bin:/bin", ':')) {
    const Path candidate = Path(std::string(folder)) / std::string(program);
    if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

}  // namespace

ShellOpenOutcome open_in_shell(const std::string& target) {
  const std::optional<Path> opener = find_on_path("xdg-open");
  if (!opener) return {.code = opener_missing};
  // Every target is a scheme and what follows, so none can read as one of the opener's options.
  auto process = Process::start({.program = *opener, .arguments = {target}});
  if (!process) return {.code = opener_missing};
  const IoResult<std::optional<ExitCode>> ended = (*process)->wait(opener_patience);
  if (!ended) return {.code = opener_missing};
  if (!*ended) return {.opened = true};
  return {.opened = **ended == 0, .code = **ended};
}

}  // namespace quorvane
