#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/result.h"
#include "base/url.h"

namespace quorvane {

struct HttpReply {
  std::uint16_t status = 0;
  // From the Retry-After header, when it holds plain seconds.
  std::optional<std::uint64_t> retry_after_s;
  std::string body;
};

enum class HttpFailure {
  // No answer within 5 s.
  timeout,
  failed,
};

inline constexpr std::string_view http_failure_text(HttpFailure failure) {
  return failure == HttpFailure::timeout ? "timeout" : "failed";
}

// One JSON request to the scheme, host and port of `base` ("http" or "https"), on a thread "http-request" of its own:
// the caller waits at most 5 s and a late reply is dropped. Redirects are not followed; a reply body over
// `reply_limit_bytes` fails the request. Any status is a reply.
Result<HttpReply, HttpFailure> http_request(const Url& base, std::string_view method, std::string_view path,
                                            std::optional<std::string> body, std::size_t reply_limit_bytes);

// The same with another wait than 5 s.
Result<HttpReply, HttpFailure> http_request(const Url& base, std::string_view method, std::string_view path,
                                            std::optional<std::string> body, std::size_t reply_limit_bytes,
                                            Duration wait);

// Plain seconds with an optional "+"; nothing for a date or anything else.
std::optional<std::uint64_t> read_retry_after(std::string_view value);

}  // namespace quorvane
