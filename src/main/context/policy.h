#pragma once

#include <span>
#include <string>
#include <string_view>

namespace quorvane {

// The eleven directives of every page the program serves. The page talks to the host through the layer's binding
// alone, which needs no address, so connect-src names none.
std::string content_security_policy();

// `policy` with `script_sources` added to script-src and `style_sources` to style-src.
std::string policy_with_sources(std::string_view policy, std::span<const std::string> script_sources,
                                std::span<const std::string> style_sources);

}  // namespace quorvane
