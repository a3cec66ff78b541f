#include "main/guard.h"

namespace quorvane {
namespace {

// The second form, under the program's own scheme.
constexpr std::string_view app_scheme = "quorvane";
constexpr std::string_view app_scheme_host = "localhost";

}  // namespace

bool is_own_origin(const Url& url) {
  const bool own =
      (url.scheme == own_scheme && url.host == own_host) || (url.scheme == app_scheme && url.host == app_scheme_host);
  return own && !url.port && !url.has_credentials();
}

Result<> require_main_window(const CommandCall& call) {
  const std::shared_ptr<Window> window = call.window();
  if (!window || window->label() != window_label::main) return fail(main_window_only);
  const std::optional<Url> shown = window->url();
  if (!shown || !is_own_origin(*shown)) return fail(main_window_only);
  return {};
}

}  // namespace quorvane
