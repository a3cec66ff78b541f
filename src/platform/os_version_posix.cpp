#include <sys/utsname.h>

#include "platform/os_version.h"

namespace quorvane {

std::string os_version_text() {
  utsname name{};
  if (::uname(&name) != 0) return "Linux";
  return std::string(name.sysname) + " " + name.release;
}

}  // namespace quorvane
