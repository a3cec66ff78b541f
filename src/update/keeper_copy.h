#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/files.h"
#include "platform/process.h"

namespace quorvane {

struct KeeperCopy {
  Path executable;
  Path copy;
};

// Makes sure that keeper/quorvane-keeper-<version>-<size>.exe in the data folder is a copy of the running executable,
// written through a ".part" file. The failure text is a step ("current_exe", "app_metadata", "keeper_dir", "copy",
// "rename"), ":os" and the system's error code.
Result<KeeperCopy> prepare_keeper_copy(const Path& data_dir, Files& files = system_files());

// Starts a program with no window and null standard streams, in a group of its own, detached from this process, and
// tries once more when that fails. The failure text is "os" and the system's error code.
Result<std::unique_ptr<Process>> spawn_detached(const Path& program, std::vector<std::string> arguments,
                                                const Path& working_directory = {});

struct SplitFailure {
  std::string step;
  std::optional<std::int32_t> os_code;

  bool operator==(const SplitFailure&) const = default;
};

// "copy:os32" gives ("copy", 32); "os2" gives ("spawn", 2); any other text is the step alone.
SplitFailure split_os_failure(std::string_view failure);

}  // namespace quorvane
