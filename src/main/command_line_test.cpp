#include "main/command_line.h"

#include <gtest/gtest.h>

#include "platform/testing/rooted_path.h"

namespace quorvane {
namespace {

std::string mode_of(std::vector<std::string> arguments) {
  const CommandLine mode = parse_command_line(std::move(arguments));
  if (std::holds_alternative<RefusedMode>(mode)) return "exit 2";
  if (const auto* keeper = std::get_if<KeeperMode>(&mode)) return "keeper " + std::to_string(keeper->application);
  if (const auto* update = std::get_if<UpdateMode>(&mode))
    return "update " + std::to_string(update->request.application);
  return "application";
}

TEST(CommandLine, SelectsTheModeByTheFirstArgument) {
  const std::string updates = rooted("/home/op/.local/share/Quorvane/Desktop/updates/").string();
  const std::pair<std::vector<std::string>, std::string_view> cases[] = {
      {{}, "application"},
      {{"--Quorvane-Keeper", "12", rooted("/opt/q").string(), rooted("/data").string()}, "application"},
      {{"--verbose"}, "application"},
      {{"--quorvane-keeper", "12", rooted("/opt/q").string()}, "exit 2"},
      {{"--quorvane-keeper", "12", "q", rooted("/data").string()}, "exit 2"},
      {{"--quorvane-keeper", "12", rooted("/opt/q").string(), "data"}, "exit 2"},
      {{"--quorvane-keeper", "+12", rooted("/opt/q").string(), rooted("/data").string(), "extra"}, "keeper 12"},
      {{"--quorvane-keeper", "0", rooted("/opt/q").string(), rooted("/data").string()}, "keeper 0"},
      {{"--quorvane-keeper", "-1", rooted("/opt/q").string(), rooted("/data").string()}, "exit 2"},
      {{"--quorvane-keeper", "12a", rooted("/opt/q").string(), rooted("/data").string()}, "exit 2"},
      {{"--quorvane-keeper", "4294967296", rooted("/opt/q").string(), rooted("/data").string()}, "exit 2"},
      {{"--quorvane-update", "12", rooted("/opt/q").string(), rooted("/d/Quorvane/Desktop").string(),
        updates + "Setup.EXE"},
       "update 12"},
      {{"--quorvane-update", "12", rooted("/opt/q").string(), rooted("/d/Quorvane/Desktop").string(),
        updates + "setup.msi"},
       "exit 2"},
      {{"--quorvane-update", "0", rooted("/opt/q").string(), rooted("/d/Quorvane/Desktop").string(),
        updates + "setup.exe"},
       "exit 2"},
      {{"--quorvane-update", "12", rooted("/opt/q").string(), rooted("/d/Quorvane/Desktop").string(),
        updates + "setup.exe", "x"},
       "exit 2"},
      {{"--quorvane-update", "12", rooted("/opt/q").string(), rooted("/d/Quorvane/Desktop").string(),
        rooted("/tmp/setup.exe").string()},
       "exit 2"},
      {{"--quorvane-update", "12", rooted("/opt/q").string(), rooted("/d/Tarnwick/Desktop").string(),
        updates + "setup.exe"},
       "exit 2"},
      {{"--quorvane-update", "12", rooted("/opt/q").string(), rooted("/d/Tarnwick/Desktop").string(),
        rooted("/d/Tarnwick/Desktop/updates/setup.exe").string()},
       "update 12"},
  };
  for (const auto& [arguments, expected] : cases) {
    EXPECT_EQ(mode_of(arguments), expected) << (arguments.empty() ? "" : arguments.front());
  }
}

}  // namespace
}  // namespace quorvane
