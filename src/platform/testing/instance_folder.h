#pragma once

#include "platform/activation.h"

namespace quorvane {

// Where a test keeps its instance names: a folder of its own on POSIX; on Windows the session's namespace of kernel
// objects, which holds no folders.
inline Path test_instance_folder([[maybe_unused]] const Path& own) {
#ifdef _WIN32
  return instance_names_folder();
#else
  return own;
#endif
}

}  // namespace quorvane
