#include "main/context/app_context.h"

#include "base/panic.h"
#include "base/text.h"
#include "base/version.h"
#include "main/context/permissions.h"
#include "main/context/policy.h"

namespace quorvane {

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
  const std::vector<std::string_view> parts = split(text, '.');
  if (parts.size() != 3) return std::nullopt;
  std::array<std::uint32_t, 3> numbers{};
  for (std::size_t index = 0; index < parts.size(); ++index) {
    const std::string_view part = parts[index];
    const bool leading_zero = part.size() > 1 && part.front() == '0';
    const auto number = is_digits(part, 10) && !leading_zero ? parse_integer<std::uint32_t>(part) : std::nullopt;
    if (!number) return std::nullopt;
    numbers[index] = *number;
  }
  return SemanticVersion{numbers[0], numbers[1], numbers[2]};
}

AppContext generate_app_context(AssetStoreRecord store, std::span<const std::string> game_domains) {
  const std::optional<SemanticVersion> version = parse_semantic_version(app_version());
  invariant(version.has_value(), "the product version is not a semantic version");
  const std::vector<Capability> capabilities = application_capabilities(game_domains);
  AppContext context{.package = {.name = std::string(product_name),
                                 .version = *version,
                                 .identifier = std::string(product_identifier),
                                 .package_name = "quorvane-desktop"},
                     .policy = content_security_policy(),
                     .grants = resolve_grants(capabilities)};
  context.assets = serve_assets(store, context.policy);
  return context;
}

}  // namespace quorvane
