#include "platform/native_files.h"

namespace quorvane {

Files& system_files() {
  // Never destroyed: detached threads may still log while the process exits.
  static auto* const files = new NativeFiles;
  return *files;
}

}  // namespace quorvane
