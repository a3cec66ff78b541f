/*
 * Describes what a window reports when a browser process fails or a navigation ends. Each enum has
 * an `enum_names` overload, chosen by the argument's type alone, whose texts stand in the order of
 * the enumerators, so a value's number is the index of its name.
 */
#pragma once

#include <array>
#include <optional>

#include "base/url.h"

namespace quorvane {

enum class ProcessFailure {
  browser_exited,
  renderer_exited,
  renderer_unresponsive,
  frame_renderer_exited,
  utility_exited,
  sandbox_helper_exited,
  gpu_exited,
  plugin_exited,
  plugin_broker_exited,
  unknown_exited,
};

constexpr auto enum_names(ProcessFailure) {
  return std::array{
      "browser_exited",        "renderer_exited", "renderer_unresponsive", "frame_renderer_exited", "utility_exited",
      "sandbox_helper_exited", "gpu_exited",      "plugin_exited",         "plugin_broker_exited",  "unknown_exited"};
}

// Reports carry the number of each value as well as its name.
enum class NavigationError {
  unknown,
  cert_name,
  cert_expired,
  client_cert,
  cert_revoked,
  cert_invalid,
  unreachable,
  timeout,
  bad_response,
  aborted,
  reset,
  disconnected,
  cannot_connect,
  dns,
  cancelled,
  redirect_failed,
  unexpected,
  auth_required,
  proxy_auth,
};

// `dns` is 13, and element 13 here is "dns". The array takes its length from the list, so a
// forgotten name still compiles here.
constexpr auto enum_names(NavigationError) {
  return std::array{"unknown",         "cert_name",    "cert_expired",   "client_cert",  "cert_revoked",
                    "cert_invalid",    "unreachable",  "timeout",        "bad_response", "aborted",
                    "reset",           "disconnected", "cannot_connect", "dns",          "cancelled",
                    "redirect_failed", "unexpected",   "auth_required",  "proxy_auth"};
}

struct NavigationOutcome {
  std::optional<Url> url;
  // Absent on success. An HTTP status of 400 or more is `unknown`.
  std::optional<NavigationError> error;
  // Stays 0 unless a status is filled in.
  int http_status = 0;
};

}  // namespace quorvane
