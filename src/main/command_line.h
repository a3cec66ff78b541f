#pragma once

#include <string>
#include <variant>
#include <vector>

#include "platform/process.h"
#include "update/runner.h"

namespace quorvane {

inline constexpr std::string_view keeper_flag = "--quorvane-keeper";
inline constexpr std::string_view update_flag = "--quorvane-update";

// The application, with whatever it was given; it takes no arguments and refuses any.
struct ApplicationMode {
  std::vector<std::string> arguments;
};

// Watches one application process and restarts it after a crash.
struct KeeperMode {
  ProcessId application = 0;
  Path executable;
  Path data_dir;
};

struct UpdateMode {
  UpdateRequest request;
};

// The first argument names the keeper or the update runner, and the rest does not fit: the process exits 2.
struct RefusedMode {};

using CommandLine = std::variant<ApplicationMode, KeeperMode, UpdateMode, RefusedMode>;

// The arguments after the program path. Only the first one selects a mode, compared exactly.
CommandLine parse_command_line(std::vector<std::string> arguments);

}  // namespace quorvane
