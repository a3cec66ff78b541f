#include "main/config.h"

#include <array>

#include "base/json.h"
#include "base/text.h"
#include "base/url.h"

namespace quorvane {
namespace {

constexpr std::array<std::string_view, 4> member_names = {"serverOrigin", "allowLocalHttp", "deviceName",
                                                          "stateNamespace"};

// The four values, in the order of `member_names`, from either form of the file.
std::optional<std::array<Json, 4>> config_values(const Json& json) {
  std::array<Json, 4> values;
  if (json.is_array()) {
    if (json.size() != values.size()) return std::nullopt;
    std::copy(json.begin(), json.end(), values.begin());
  } else if (json.is_object()) {
    if (json.size() != values.size()) return std::nullopt;
    for (std::size_t index = 0; index < values.size(); ++index) {
      const auto found = json.find(member_names[index]);
      if (found == json.end()) return std::nullopt;
      values[index] = *found;
    }
  } else {
    return std::nullopt;
  }
  return values;
}

std::optional<DesktopConfig> config_from_json(const Json& json) {
  const auto values = config_values(json);
  if (!values) return std::nullopt;
  const auto& [origin, allow, device, space] = *values;
  if (!origin.is_string() || !allow.is_boolean() || !device.is_string() || !space.is_string()) return std::nullopt;
  return DesktopConfig{.server_origin = origin.get<std::string>(),
                       .allow_local_http = allow.get<bool>(),
                       .device_name = device.get<std::string>(),
                       .state_namespace = space.get<std::string>()};
}

Result<> check_origin(std::string_view text, bool allow_local_http) {
  const std::optional<Url> url = Url::parse(text);
  if (!url) return fail(config_message::origin_required);
  constexpr std::array<std::string_view, 3> loopback = {"localhost", "127.0.0.1", "[::1]"};
  const bool is_loopback = std::ranges::find(loopback, url->host) != loopback.end();
  const bool scheme_allowed = url->scheme == "https" || (url->scheme == "http" && allow_local_http && is_loopback);
  if (url->host.empty() || url->has_credentials() || url->path != "/" || url->query || url->fragment ||
      !scheme_allowed) {
    return fail(config_message::origin_restricted);
  }
  return {};
}

bool is_valid_device_name(std::string_view name) {
  return !name.empty() && trim(name) == name && count_utf16_units(name) <= 80 && !has_control_character(name);
}

bool is_device_file_name(std::string_view part) {
  const std::string name = to_ascii_lower(part);
  if (name == "con" || name == "prn" || name == "aux" || name == "nul") return true;
  const bool numbered = name.size() == 4 && (name.starts_with("com") || name.starts_with("lpt"));
  return numbered && name[3] >= '1' && name[3] <= '9';
}

bool is_valid_namespace_part(std::string_view part) {
  return is_identifier(part, 48) && is_ascii_alphanumeric(static_cast<unsigned char>(part.front())) &&
         !is_device_file_name(part);
}

bool is_valid_namespace(std::string_view space) {
  const std::vector<std::string_view> parts = split(space, '/');
  return space.size() <= 128 && parts.size() <= 3 && std::ranges::all_of(parts, is_valid_namespace_part);
}

Path joined_with_namespace(Path base, std::string_view space) {
  for (const std::string_view part : split(space, '/')) base /= Path(std::string(part));
  return base;
}

}  // namespace

Result<DesktopConfig> read_desktop_config(Files& files, const Path& resources) {
  const Path path = resources / std::string(desktop_config_file);
  // Opening and reading are one call here; only a missing file tells the two apart.
  const IoResult<std::string> bytes = files.read(path, desktop_config_max_bytes + 1);
  if (!bytes) {
    const bool missing = bytes.error().kind == io_kind::not_found || bytes.error().kind == io_kind::permission_denied;
    return fail(missing ? config_message::missing : config_message::unreadable);
  }
  if (bytes->size() > desktop_config_max_bytes) return fail(config_message::too_large);
  const auto json = parse_json_strict(*bytes, 1);
  const std::optional<DesktopConfig> config = json ? config_from_json(*json) : std::nullopt;
  if (!config) return fail(config_message::invalid);
  TRY(validate_desktop_config(*config));
  return *config;
}

Result<> validate_desktop_config(const DesktopConfig& config) {
  TRY(check_origin(config.server_origin, config.allow_local_http));
  if (!is_valid_device_name(config.device_name)) return fail(config_message::device_name_invalid);
  if (!is_valid_namespace(config.state_namespace)) return fail(config_message::namespace_invalid);
  return {};
}

Result<Path> data_dir_from_config(const DesktopConfig& config, const Path& base) {
  TRY(validate_desktop_config(config));
  if (!base.is_absolute()) return fail(config_message::data_dir_required);
  return joined_with_namespace(base, config.state_namespace);
}

std::optional<std::string> read_state_namespace(Files& files, const Path& executable) {
  if (!executable.has_parent_path()) return std::nullopt;
  const Result<DesktopConfig> config = read_desktop_config(files, resources_dir(executable));
  if (!config) return std::nullopt;
  return config->state_namespace;
}

std::optional<Path> local_data_dir(const std::optional<std::string>& local_app_data,
                                   const std::optional<std::string>& state_namespace) {
  if (!local_app_data || !state_namespace) return std::nullopt;
  return joined_with_namespace(Path(*local_app_data), *state_namespace);
}

Path resources_dir(const Path& executable) { return executable.parent_path() / "resources"; }

}  // namespace quorvane
