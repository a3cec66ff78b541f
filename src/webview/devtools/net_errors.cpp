/*
 * Turns the browser's text for a failed load into the layer's own kind of navigation error, by an
 * exact search of a fixed table. Several texts may share one kind, so callers can tell a
 * certificate problem from a lost connection without knowing the browser's names. The table is
 * constant and nothing is kept between calls.
 */
#include "webview/devtools/net_errors.h"

#include <array>
#include <utility>

namespace quorvane::devtools {
namespace {

using enum NavigationError;

// The browser's network errors that have a kind of their own; every other one is `unknown`.
constexpr std::array<std::pair<std::string_view, NavigationError>, 37> kinds{{
    {"ERR_CERT_COMMON_NAME_INVALID", cert_name},
    {"ERR_CERT_DATE_INVALID", cert_expired},
    {"ERR_CERT_VALIDITY_TOO_LONG", cert_expired},
    {"ERR_BAD_SSL_CLIENT_AUTH_CERT", client_cert},
    {"ERR_SSL_CLIENT_AUTH_CERT_NEEDED", client_cert},
    {"ERR_CERT_REVOKED", cert_revoked},
    {"ERR_CERT_AUTHORITY_INVALID", cert_invalid},
    {"ERR_CERT_INVALID", cert_invalid},
    {"ERR_CERT_WEAK_KEY", cert_invalid},
    {"ERR_CERT_WEAK_SIGNATURE_ALGORITHM", cert_invalid},
    {"ERR_CERT_CONTAINS_ERRORS", cert_invalid},
    {"ERR_CERT_NAME_CONSTRAINT_VIOLATION", cert_invalid},
    {"ERR_CERT_SYMANTEC_LEGACY", cert_invalid},
    {"ERR_CERT_KNOWN_INTERCEPTION_BLOCKED", cert_invalid},
    {"ERR_ADDRESS_UNREACHABLE", unreachable},
    {"ERR_TIMED_OUT", timeout},
    {"ERR_CONNECTION_TIMED_OUT", timeout},
    {"ERR_INVALID_RESPONSE", bad_response},
    {"ERR_EMPTY_RESPONSE", bad_response},
    {"ERR_INVALID_HTTP_RESPONSE", bad_response},
    {"ERR_RESPONSE_HEADERS_TRUNCATED", bad_response},
    {"ERR_CONNECTION_ABORTED", aborted},
    {"ERR_CONNECTION_RESET", reset},
    {"ERR_CONNECTION_CLOSED", disconnected},
    {"ERR_INTERNET_DISCONNECTED", disconnected},
    {"ERR_NETWORK_CHANGED", disconnected},
    {"ERR_CONNECTION_REFUSED", cannot_connect},
    {"ERR_CONNECTION_FAILED", cannot_connect},
    {"ERR_NAME_NOT_RESOLVED", dns},
    {"ERR_NAME_RESOLUTION_FAILED", dns},
    {"ERR_ABORTED", cancelled},
    {"ERR_TOO_MANY_REDIRECTS", redirect_failed},
    {"ERR_UNSAFE_REDIRECT", redirect_failed},
    {"ERR_UNEXPECTED", unexpected},
    {"ERR_INVALID_AUTH_CREDENTIALS", auth_required},
    {"ERR_PROXY_AUTH_REQUESTED", proxy_auth},
    {"ERR_PROXY_AUTH_UNSUPPORTED", proxy_auth},
}};

}  // namespace

// Both "net::ERR_TIMED_OUT" and "ERR_TIMED_OUT" give `timeout`, as the prefix is optional. An
// empty text, or a name the table lacks, gives `unknown`, so there is no failure for the caller to
// handle.
NavigationError navigation_error_of(std::string_view error_text) {
  if (error_text.starts_with("net::")) error_text.remove_prefix(5);
  // The whole name must match, case included. Each name is listed once, so the order of the
  // entries does not matter.
  for (const auto& [text, kind] : kinds) {
    if (text == error_text) return kind;
  }
  return NavigationError::unknown;
}

}  // namespace quorvane::devtools
