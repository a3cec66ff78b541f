#pragma once

#include <optional>

#include "platform/files.h"
#include "platform/process.h"

namespace quorvane {

// Where the system gives an exit code only to the parent, the application leaves its own code for its keeper in
// keeper/exit-<pid> of the data folder: at the end that it chooses, and from a fatal signal, mapped into the range of
// crashes. An end without a note (killed, or stopped by SIGTERM or SIGINT) is an ordinary close.
Path exit_note_path(const Path& data_dir, ProcessId process);

// Prepares the note of this process and writes it from fatal signals from then on, and removes the notes of ended
// processes that no keeper took. Call it once, at start-up.
void arm_exit_note(const Path& data_dir);
// Writes the code this process is about to end with. Does nothing before `arm_exit_note`.
void write_exit_note(ExitCode code);

// The code that an ended application left, deleting the note; nothing when there is none or it does not read.
std::optional<ExitCode> take_exit_note(Files& files, const Path& data_dir, ProcessId process);

}  // namespace quorvane
