#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace quorvane {

enum class Edition { main, sibling };

// Whether the data folder ends in Tarnwick/Desktop, in any letter case.
Edition edition_of_data_dir(const Path& data_dir);
inline bool is_sibling_edition_dir(const Path& data_dir) { return edition_of_data_dir(data_dir) == Edition::sibling; }

// "Quorvane" or "Tarnwick".
std::string_view product_folder(Edition edition);
// "Quorvane-Windows-" or "Tarnwick-Windows-".
std::string_view installer_prefix(Edition edition);
inline constexpr std::string_view installer_suffix = "-https-setup.exe";

// `local_app_data`/<product>/Desktop/updates, whatever the state namespace. Reads nothing.
Path updates_dir(const Path& local_app_data, Edition edition);

// Whether the last three components are exactly <product>, "Desktop" and "updates". Reads nothing.
bool is_updates_dir(const Path& folder, Edition edition);

// The version part of an installer name, or "-".
std::string installer_version(std::string_view file_name);
// Exactly three unsigned 32-bit numbers.
std::optional<std::array<std::uint32_t, 3>> parse_release_version(std::string_view text);

// Without the extended-length prefix that canonical paths carry on some systems.
std::string display_path_text(const Path& path);
// The path with the local application data folder shown as "%LOCALAPPDATA%".
std::string log_path_text(const Path& local_app_data, const Path& path);

}  // namespace quorvane
