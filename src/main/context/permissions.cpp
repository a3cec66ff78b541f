#include "main/context/permissions.h"

#include <algorithm>

#include "base/panic.h"
#include "base/text.h"
#include "base/url.h"
#include "main/commands.h"

namespace quorvane {
namespace {

constexpr std::string_view window_prefix = "core:window:";

// The 28 commands of the operator, and the six window commands.
std::vector<std::string> main_bridge_permissions() {
  std::vector<std::string> names;
  for (const CommandEntry& command : command_table()) {
    const std::string_view name = command.name;
    if (name == "live_publish" || name.starts_with("demo_native_")) continue;
    names.push_back("allow-" + replace_all(name, "_", "-"));
  }
  for (const Permission& window : window_permissions()) {
    if (window.denied.empty()) names.push_back(std::string(window_prefix) + window.identifier);
  }
  return names;
}

const Permission& find_permission(const std::vector<Permission>& table, std::string_view identifier) {
  const auto found = std::ranges::find(table, identifier, &Permission::identifier);
  invariant(found != table.end(), "a capability names an unknown permission");
  return *found;
}

void check_pattern(std::string_view pattern) {
  const std::optional<Url> url = Url::parse(replace_all(pattern, "*", "wildcard"));
  const bool well_formed = url && url->scheme == "https" && (pattern == "https://*" || pattern.starts_with("https://*."));
  invariant(well_formed && url->path == "/" && !url->query && !url->fragment, "a remote pattern does not parse");
}

}  // namespace

std::vector<Permission> application_permissions() {
  std::vector<Permission> table;
  for (const CommandEntry& command : command_table()) {
    const std::string name(command.name);
    const std::string written = replace_all(name, "_", "-");
    table.push_back({.identifier = "allow-" + written, .allowed = {name}});
    table.push_back({.identifier = "deny-" + written, .denied = {name}});
  }
  table.push_back({.identifier = "demo-session-input", .allowed = {"demo_native_stop", "demo_native_action"}});
  return table;
}

std::vector<Permission> window_permissions() {
  std::vector<Permission> table;
  for (const std::string_view command :
       {window_command::close, window_command::is_maximized, window_command::minimize, window_command::set_focus,
        window_command::start_dragging, window_command::toggle_maximize}) {
    // "window_is_maximized" is granted as "allow-is-maximized".
    const std::string written = replace_all(command.substr(std::string_view("window_").size()), "_", "-");
    table.push_back({.identifier = "allow-" + written, .allowed = {std::string(command)}});
    table.push_back({.identifier = "deny-" + written, .denied = {std::string(command)}});
  }
  return table;
}

std::vector<Capability> application_capabilities(std::span<const std::string> game_domains) {
  std::vector<std::string> vendor_patterns;
  for (const std::string& domain : game_domains) vendor_patterns.push_back("https://*." + domain);
  return {
      {.identifier = "main-bridge", .windows = {"main"}, .local = true, .permissions = main_bridge_permissions()},
      {.identifier = "live-vendor",
       .windows = {"live-vendor"},
       .remote = {"https://*"},
       .permissions = {"allow-live-publish"}},
      {.identifier = "evolution-demo",
       .windows = {"live-vendor"},
       .remote = vendor_patterns,
       .permissions = {"demo-session-input"}},
  };
}

std::vector<CommandGrant> resolve_grants(std::span<const Capability> capabilities) {
  const std::vector<Permission> program = application_permissions();
  const std::vector<Permission> windows = window_permissions();
  std::vector<CommandGrant> grants;
  std::vector<std::string> denied;
  for (const Capability& capability : capabilities) {
    for (const std::string& pattern : capability.remote) check_pattern(pattern);
    for (const std::string& identifier : capability.permissions) {
      const bool of_window = identifier.starts_with(window_prefix);
      const Permission& permission = of_window ? find_permission(windows, identifier.substr(window_prefix.size()))
                                               : find_permission(program, identifier);
      denied.insert(denied.end(), permission.denied.begin(), permission.denied.end());
      for (const std::string& command : permission.allowed) {
        for (const std::string& window : capability.windows) {
          if (capability.local) grants.push_back({command, window, std::nullopt});
          for (const std::string& pattern : capability.remote) grants.push_back({command, window, pattern});
        }
      }
    }
  }
  std::erase_if(grants, [&](const CommandGrant& grant) { return std::ranges::count(denied, grant.command) > 0; });
  return grants;
}

}  // namespace quorvane
