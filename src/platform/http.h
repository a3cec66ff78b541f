#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/result.h"

namespace quorvane {

struct HttpExchange {
  // "http" or "https"; anything else fails.
  std::string scheme;
  // An IPv6 address without brackets.
  std::string host;
  std::uint16_t port = 0;
  std::string method;
  // Sent as it is.
  std::string target;
  std::vector<std::string> headers;
  std::optional<std::string> body;
  std::string user_agent;
  // For each of resolving, connecting, sending and receiving.
  Duration step_timeout = 5s;
  std::size_t reply_limit_bytes = 0;
};

struct HttpAnswer {
  std::uint16_t status = 0;
  // The raw Retry-After value, when the header came and is short.
  std::optional<std::string> retry_after;
  std::string body;
};

// One request, blocking, without following redirects or reusing connections. The certificate must be trusted by the
// system. A body over the limit is a failure; the error is a short description for tests.
Result<HttpAnswer> perform_http(const HttpExchange& exchange);

}  // namespace quorvane
