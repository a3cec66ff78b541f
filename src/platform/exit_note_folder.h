#pragma once

#include <functional>

#include "platform/files.h"
#include "platform/process.h"

namespace quorvane {

// Removes the notes in the keeper folder that no keeper will take: those of processes that have ended, such as a start
// without a keeper or a second instance that handed over to the first.
void remove_ended_notes(const Path& folder, const std::function<bool(ProcessId)>& has_ended);

}  // namespace quorvane
