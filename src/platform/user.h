#pragma once

namespace quorvane {

// Whether this process runs with the system's highest rights: root on Linux.
bool is_superuser();

}  // namespace quorvane
