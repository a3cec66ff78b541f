#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "main/context/assets.h"
#include "webview/command.h"

namespace quorvane {

struct SemanticVersion {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t patch = 0;

  bool operator==(const SemanticVersion&) const = default;
};

// "0.20.127": three decimal numbers, with no pre-release or build part.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

struct PackageInfo {
  std::string name;
  SemanticVersion version;
  std::string identifier;
  std::string package_name;
  std::string authors;
  std::string description;
};

// The one read-only record that the application starts with.
struct AppContext {
  PackageInfo package;
  // Every page's policy before its hashes and nonces.
  std::string policy;
  std::vector<CommandGrant> grants;
  std::shared_ptr<const AssetSource> assets;
};

inline constexpr std::string_view product_name = "Quorvane";
inline constexpr std::string_view product_identifier = "com.quorvane.desktop";

// Builds the context of the web build `store`, with the vendor's four game domains in the access table. Has no
// failure of its own: a domain that makes no pattern is a panic.
AppContext generate_app_context(AssetStoreRecord store, std::span<const std::string> game_domains);

}  // namespace quorvane
