/*
 * Hands out QUORVANE_VERSION, a macro fixed when the program is compiled.
 */
#include "base/version.h"

#include "version_text.h"

namespace quorvane {

std::string_view app_version() { return QUORVANE_VERSION; }

}  // namespace quorvane
