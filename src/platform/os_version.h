#pragma once

#include <string>

namespace quorvane {

// "Windows 10.0.19045.4412", or "Linux 6.1.0-18-amd64"; the system's bare name when the version cannot be read.
std::string os_version_text();

}  // namespace quorvane
