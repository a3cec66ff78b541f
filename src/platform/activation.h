#pragma once

#include <memory>

#include "platform/files.h"
#include "platform/io_error.h"

namespace quorvane {

// The folder that holds the names of one user's running instances: $XDG_RUNTIME_DIR, else a folder of the user's
// own under the system's temporary folder; on Windows the session's namespace of kernel objects, "Local".
Path instance_names_folder();

// Takes the lock named `name` that one instance holds at a time: a file lock in `folder` on POSIX, the named mutex
// `folder`\`name` on Windows. Fails with `would_block` while another holder has it.
IoResult<std::unique_ptr<FileLock>> take_instance_lock(Files& files, const Path& folder, const std::string& name);

// Hears other starts of the program. A listening socket at `path` on POSIX, the named event `path` on Windows; child
// processes never inherit it.
class ActivationListener {
 public:
  // Replaces whatever is left at `path`: call it only while holding the instance lock.
  static IoResult<std::unique_ptr<ActivationListener>> create(const Path& path);

  virtual ~ActivationListener() = default;

  // Blocks until another start signals. An error means that no signal will come any more.
  virtual IoResult<> wait() = 0;
};

// Signals the listener at `path` and returns without waiting for it to react.
IoResult<> signal_activation(const Path& path);

}  // namespace quorvane
