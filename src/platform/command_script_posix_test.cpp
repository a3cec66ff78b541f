#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "platform/command_script.h"
#include "platform/testing/temporary_folder.h"

namespace quorvane {
namespace {

// A program whose path holds what a shell would read as its own text starts all the same, and only after the delay.
TEST(RelaunchScript, StartsAProgramWhosePathAShellWouldReadAsText) {
  TemporaryFolder temporary;
  const Path folder = temporary.path / "50% & 'co' $(x) `y`; 한글";
  std::filesystem::create_directories(folder);
  const Path program = folder / "quorvane";
  const Path marker = temporary.path / "started";
  std::ofstream(program) << "#!/bin/sh\ntouch '" << marker.string() << "'\n";
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);

  const auto begun = std::chrono::steady_clock::now();
  ASSERT_TRUE(start_relaunch_script(folder / "relaunch.cmd", program, 1s));
  while (!std::filesystem::exists(marker) && std::chrono::steady_clock::now() - begun < 10s) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(std::filesystem::exists(marker));
  EXPECT_GE(std::chrono::steady_clock::now() - begun, 1s);
}

}  // namespace
}  // namespace quorvane
