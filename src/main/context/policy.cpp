#include "main/context/policy.h"

#include <array>
#include <utility>

#include "base/text.h"

namespace quorvane {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 11> directives = {{
    {"default-src", "'self'"},
    {"script-src", "'self'"},
    {"style-src", "'self' 'unsafe-inline'"},
    {"img-src", "'self' data:"},
    {"font-src", "'self' data:"},
    {"media-src", "'self' blob:"},
    {"connect-src", "'none'"},
    {"object-src", "'none'"},
    {"base-uri", "'none'"},
    {"frame-src", "'none'"},
    {"form-action", "'none'"},
}};

}  // namespace

std::string content_security_policy() {
  std::string policy;
  for (const auto& [name, sources] : directives) {
    policy.append(policy.empty() ? "" : "; ").append(name).append(" ").append(sources);
  }
  return policy;
}

std::string policy_with_sources(std::string_view policy, std::span<const std::string> script_sources,
                                std::span<const std::string> style_sources) {
  std::string result;
  for (const std::string_view directive : split(policy, ';')) {
    std::string written(trim(directive));
    const std::span<const std::string> added = written.starts_with("script-src ")  ? script_sources
                                               : written.starts_with("style-src ") ? style_sources
                                                                                    : std::span<const std::string>();
    for (const std::string& source : added) written.append(" ").append(source);
    result.append(result.empty() ? "" : "; ").append(written);
  }
  return result;
}

}  // namespace quorvane
