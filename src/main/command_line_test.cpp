#include "main/command_line.h"

#include <gtest/gtest.h>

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
  const std::string updates = "/home/op/.local/share/Quorvane/Desktop/updates/";
  const std::pair<std::vector<std::string>, std::string_view> cases[] = {
      {{}, "application"},
      {{"--Quorvane-Keeper", "12", "/opt/q", "/data"}, "application"},
      {{"--verbose"}, "application"},
      {{"--quorvane-keeper", "12", "/opt/q"}, "exit 2"},
      {{"--quorvane-keeper", "12", "q", "/data"}, "exit 2"},
      {{"--quorvane-keeper", "12", "/opt/q", "data"}, "exit 2"},
      {{"--quorvane-keeper", "+12", "/opt/q", "/data", "extra"}, "keeper 12"},
      {{"--quorvane-keeper", "0", "/opt/q", "/data"}, "keeper 0"},
      {{"--quorvane-keeper", "-1", "/opt/q", "/data"}, "exit 2"},
      {{"--quorvane-keeper", "12a", "/opt/q", "/data"}, "exit 2"},
      {{"--quorvane-keeper", "4294967296", "/opt/q", "/data"}, "exit 2"},
      {{"--quorvane-update", "12", "/opt/q", "/d/Quorvane/Desktop", updates + "Setup.EXE"}, "update 12"},
      {{"--quorvane-update", "12", "/opt/q", "/d/Quorvane/Desktop", updates + "setup.msi"}, "exit 2"},
      {{"--quorvane-update", "0", "/opt/q", "/d/Quorvane/Desktop", updates + "setup.exe"}, "exit 2"},
      {{"--quorvane-update", "12", "/opt/q", "/d/Quorvane/Desktop", updates + "setup.exe", "x"}, "exit 2"},
      {{"--quorvane-update", "12", "/opt/q", "/d/Quorvane/Desktop", "/tmp/setup.exe"}, "exit 2"},
      {{"--quorvane-update", "12", "/opt/q", "/d/Tarnwick/Desktop", updates + "setup.exe"}, "exit 2"},
      {{"--quorvane-update", "12", "/opt/q", "/d/Tarnwick/Desktop", "/d/Tarnwick/Desktop/updates/setup.exe"},
       "update 12"},
  };
  for (const auto& [arguments, expected] : cases) {
    EXPECT_EQ(mode_of(arguments), expected) << (arguments.empty() ? "" : arguments.front());
  }
}

}  // namespace
}  // namespace quorvane
