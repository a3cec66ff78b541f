#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "webview/command.h"

namespace quorvane {

// One entry of a permission table.
struct Permission {
  std::string identifier;
  std::vector<std::string> allowed;
  std::vector<std::string> denied;
};

// What a set of windows may call, and from which pages.
struct Capability {
  std::string identifier;
  std::vector<std::string> windows;
  // Pages of the program's own origin.
  bool local = false;
  // "https://*" or "https://*." and a domain.
  std::vector<std::string> remote;
  // "allow-bridge-open" of the program's table, or "core:window:allow-close" of the layer's window table.
  std::vector<std::string> permissions;
};

// The program's 63: "allow-" and "deny-" for each of the 31 commands, with "_" written "-", and
// "demo-session-input" for the two demo-input commands.
std::vector<Permission> application_permissions();
// The layer's window commands, under "core:window:".
std::vector<Permission> window_permissions();

// "main-bridge", "live-vendor" and "evolution-demo", in this order. `game_domains` are the vendor's four.
std::vector<Capability> application_capabilities(std::span<const std::string> game_domains);

// The access table that the capabilities give: one grant per command, window and origin rule, less whatever a
// permission in effect denies. Panics on a permission that no table has and on a pattern that is not one.
std::vector<CommandGrant> resolve_grants(std::span<const Capability> capabilities);

}  // namespace quorvane
