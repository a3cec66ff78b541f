#pragma once

#include <memory>

#include "platform/files.h"
#include "platform/io_error.h"

namespace quorvane {

// The folder that holds the names of one user's running instances: $XDG_RUNTIME_DIR, else a folder of the user's
// own under the system's temporary folder.
Path instance_names_folder();

// Hears other starts of the program. A listening socket at `path` on POSIX, which child processes never inherit.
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
