#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/files.h"

namespace quorvane {

// The packaged desktop-config.json, validated.
struct DesktopConfig {
  // As written in the file.
  std::string server_origin;
  bool allow_local_http = false;
  std::string device_name;
  std::string state_namespace;
};

inline constexpr std::string_view desktop_config_file = "desktop-config.json";
inline constexpr std::string_view default_state_namespace = "Quorvane/Desktop";
inline constexpr std::size_t desktop_config_max_bytes = 16'384;

// The texts that the callers pass on.
namespace config_message {
inline constexpr std::string_view missing = "Desktop server configuration is missing.";
inline constexpr std::string_view unreadable = "Desktop server configuration could not be read.";
inline constexpr std::string_view too_large = "Desktop configuration exceeds its limit.";
inline constexpr std::string_view invalid = "Desktop server configuration is invalid.";
inline constexpr std::string_view origin_required = "A valid server origin is required.";
inline constexpr std::string_view origin_restricted =
    "Use an HTTPS server origin; development HTTP is restricted to explicit loopback.";
inline constexpr std::string_view device_name_invalid = "The desktop device name is invalid.";
inline constexpr std::string_view namespace_invalid = "The desktop state namespace is invalid.";
inline constexpr std::string_view data_dir_required = "A native local data directory is required.";
}  // namespace config_message

// Reads at most 16,385 bytes of desktop-config.json in `resources`: one object with exactly the four members, or an
// array of the four values in their order. Fails with one of the messages above.
Result<DesktopConfig> read_desktop_config(Files& files, const Path& resources);

// The first broken rule's message: the origin first, then the device name, then the namespace.
Result<> validate_desktop_config(const DesktopConfig& config);

// `base` joined with each part of the namespace, after the configuration has been validated.
Result<Path> data_dir_from_config(const DesktopConfig& config, const Path& base);

// The namespace of the configuration beside the executable; nothing when it cannot be had.
std::optional<std::string> read_state_namespace(Files& files, const Path& executable);

// LOCALAPPDATA joined with each part of the namespace; nothing without either.
std::optional<Path> local_data_dir(const std::optional<std::string>& local_app_data,
                                   const std::optional<std::string>& state_namespace);

// The folder `resources` beside the executable.
Path resources_dir(const Path& executable);

}  // namespace quorvane
