#include "platform/process.h"
#include "platform/program_search.h"
#include "platform/shell.h"

namespace quorvane {
namespace {

constexpr std::uint32_t opener_missing = 2;
constexpr Duration opener_patience = 5s;


}  // namespace

ShellOpenOutcome open_in_shell(const std::string& target) {
  const std::optional<Path> opener = find_program("xdg-open");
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
