#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"

namespace quorvane {

struct FileAudit {
  // The program first, then the other entries of its folder by name; at most 12 lines.
  std::vector<std::string> lines;
  // The program's path as the launch gives it, when it is not a file there.
  std::optional<std::string> missing_file;
};

// Looks at the connection host's program and the folder it lies in. Blocks; never fails.
FileAudit audit_host_files(Files& files, const Path& program);

}  // namespace quorvane
