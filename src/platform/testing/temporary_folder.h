#pragma once

#include "base/ids.h"
#include "platform/files.h"

namespace quorvane {

// An empty folder on the real disk, removed with all it holds.
struct TemporaryFolder {
  TemporaryFolder() { std::filesystem::create_directories(path); }
  TemporaryFolder(const TemporaryFolder&) = delete;
  ~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }

  const Path path = std::filesystem::temp_directory_path() / ("quorvane 시험 " + new_compact_uuid());
};

}  // namespace quorvane
