#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quorvane {

// The value of an environment variable as UTF-8 text; nothing when it is not set.
std::optional<std::string> environment_variable(const std::string& name);

// The arguments after the program's own name, as UTF-8 text: on Windows from the wide command line, since the narrow
// `argv` holds only what the system's code page can spell.
std::vector<std::string> program_arguments(int argc, char** argv);

}  // namespace quorvane
