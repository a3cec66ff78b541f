#pragma once

#include <string>
#include <utility>

#include "base/clock.h"
#include "base/result.h"
#include "platform/files.h"

namespace quorvane {

// Starts `program` again after `delay` through the relaunch script in the data folder, and lets it go. A failure names
// its step: "write_script" or "spawn".
Result<void, std::pair<std::string, IoError>> start_relaunch(Files& files, const Path& data_dir, const Path& program,
                                                             Duration delay);

}  // namespace quorvane
