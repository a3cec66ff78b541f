#pragma once

#include <string>
#include <string_view>

namespace quorvane {

// Every line of the scripts ends with CR LF.
//
// The eight header lines of both scripts: the console's code page, its title and what is being done.
std::string update_window_title(std::string_view installer_name);

// Checks once a second for the runner's end marker, gives up after `wait_bound` checks, and says how it ended.
std::string update_window_script(std::string_view installer_name, std::string_view done_file, int wait_bound);

// Waits 3 s, runs the installer silently, keeps its exit code in the result file and reopens the program; says the
// installation ended only when that code is 0.
std::string apply_update_script(std::string_view installer_name, std::string_view installer,
                                std::string_view result_file, std::string_view application);

}  // namespace quorvane
