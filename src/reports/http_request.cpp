/*
 * Turns one request into an exchange for the platform's HTTP layer and runs it on a separate
 * thread, so that the caller's wait has a firm limit. The input is checked first, and what cannot
 * be sent fails without starting a thread. Caller and thread meet in a shared reply slot, guarded
 * by its mutex.
 */
#include "reports/http_request.h"

#include <condition_variable>
#include <mutex>

#include "base/text.h"
#include "base/version.h"
#include "platform/http.h"
#include "platform/threads.h"

namespace quorvane {
namespace {

// Serves both as the default wait of the caller and as the timeout of the exchange's steps. A
// shorter wait passed by the caller does not shorten the steps.
constexpr auto request_wait = 5s;

// The one reply of a request thread; the caller may have stopped waiting for it.
struct ReplySlot {
  std::mutex mutex;
  std::condition_variable arrived;
  std::optional<Result<HttpReply, HttpFailure>> reply;
};

// A status such as 404 or 500 is still a reply; only a missing answer is a failure. An unreadable
// Retry-After leaves the field empty and does not fail the request.
Result<HttpReply, HttpFailure> perform(const HttpExchange& exchange) {
  auto answer = perform_http(exchange);
  if (!answer) return fail(HttpFailure::failed);
  HttpReply reply{answer->status, std::nullopt, std::move(answer->body)};
  if (answer->retry_after) reply.retry_after_s = read_retry_after(*answer->retry_after);
  return reply;
}

std::optional<std::uint16_t> port_of(const Url& base) {
  if (base.port) return base.port;
  if (base.scheme == "http") return 80;
  if (base.scheme == "https") return 443;
  return std::nullopt;
}

}  // namespace

Result<HttpReply, HttpFailure> http_request(const Url& base, std::string_view method, std::string_view path,
                                            std::optional<std::string> body, std::size_t reply_limit_bytes) {
  return http_request(base, method, path, std::move(body), reply_limit_bytes, request_wait);
}

Result<HttpReply, HttpFailure> http_request(const Url& base, std::string_view method, std::string_view path,
                                            std::optional<std::string> body, std::size_t reply_limit_bytes,
                                            Duration wait) {
  std::string host = base.host;
  // An IPv6 host in a URL stands in brackets, which are not part of the address: "[::1]" becomes
  // "::1".
  if (host.starts_with('[') && host.ends_with(']')) host = host.substr(1, host.size() - 2);
  const auto port = port_of(base);
  if (host.empty() || !port || (base.scheme != "http" && base.scheme != "https")) return fail(HttpFailure::failed);
  // Refuses a body of 4 GiB or more, whose length no longer fits in 32 bits.
  if (body && body->size() >= (std::uint64_t{1} << 32)) return fail(HttpFailure::failed);

  HttpExchange exchange{.scheme = base.scheme,
                        .host = std::move(host),
                        .port = *port,
                        .method = std::string(method),
                        .target = std::string(path),
                        .body = std::move(body),
                        .user_agent = "Quorvane-Desktop/" + std::string(app_version()),
                        .step_timeout = request_wait,
                        .reply_limit_bytes = reply_limit_bytes};
  exchange.headers = method == "POST"
                         ? std::vector<std::string>{"Content-Type: application/json", "Accept: application/json"}
                         : std::vector<std::string>{"Accept: application/json"};

  // Owned by both sides. After a timeout the caller returns while the thread may still be running,
  // and the slot must live until the thread has stored its reply.
  const auto slot = std::make_shared<ReplySlot>();
  const bool started = start_thread("http-request", [slot, exchange = std::move(exchange)] {
    // The exchange runs without the lock. If the thread held it meanwhile, the caller could not
    // return from its wait on time.
    auto reply = perform(exchange);
    const std::scoped_lock lock(slot->mutex);
    slot->reply = std::move(reply);
    slot->arrived.notify_one();
  });
  if (!started) return fail(HttpFailure::failed);
  std::unique_lock lock(slot->mutex);
  // The predicate also covers a reply that was stored before the wait began, whose notification
  // nobody would have received, and spurious wakeups.
  if (!slot->arrived.wait_for(lock, wait, [&] { return slot->reply.has_value(); })) return fail(HttpFailure::timeout);
  return std::move(*slot->reply);
}

// One "+" is removed after trimming, so " +30 " gives 30, while "+" alone leaves nothing to read.
// A number of digits too large for 64 bits gives nothing as well.
std::optional<std::uint64_t> read_retry_after(std::string_view value) {
  value = trim(value);
  if (value.starts_with('+')) value.remove_prefix(1);
  if (value.empty() || !is_digits(value, value.size())) return std::nullopt;
  return parse_integer<std::uint64_t>(value);
}

}  // namespace quorvane
