#pragma once

#include <cstdint>
#include <string>

namespace quorvane {

// What the system's opener said.
struct ShellOpenOutcome {
  bool opened = false;
  // The opener's own result: on POSIX the exit code of xdg-open, or 2 when there is none to run.
  std::uint32_t code = 0;
  // The result of preparing the thread for the shell, where the system has such a step; 0 elsewhere.
  std::int32_t com = 0;
};

// Hands an address to the user's default handler, as a double click would. Blocks for at most a few seconds: an
// opener still running by then has started its handler.
ShellOpenOutcome open_in_shell(const std::string& target);

}  // namespace quorvane
