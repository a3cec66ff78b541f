/*
 * Performs one HTTP request with libcurl and blocks until it ends. While curl_easy_perform runs,
 * it calls on_header and on_body, which collect the answer in a Reception on the stack of
 * perform_http; the result is built from it afterwards. The header list and the request body are
 * not copied by libcurl, so both must live until the transfer is over.
 */
#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "base/text.h"
#include "platform/http.h"

namespace quorvane {
namespace {

// As long as the header buffer of the other system's client: a longer value counts as absent.
constexpr std::size_t retry_after_max_characters = 31;

struct Reception {
  std::size_t limit = 0;
  std::string body;
  // Set when on_body stops the transfer, which libcurl itself reports only as a general write
  // error.
  bool too_large = false;
  std::optional<std::string> retry_after;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& reception = *static_cast<Reception*>(user);
  const std::size_t bytes = size * count;
  // A body of exactly the limit passes. With a limit of 10 and 8 bytes held, 3 more would make 11,
  // so nothing is added, and returning 0 instead of 3 makes libcurl abort.
  if (reception.body.size() + bytes > reception.limit) {
    reception.too_large = true;
    return 0;
  }
  reception.body.append(data, bytes);
  return bytes;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& reception = *static_cast<Reception*>(user);
  const std::string_view line(data, size * count);
  constexpr std::string_view name = "retry-after:";
  // Each response of the exchange, an interim one too, begins with its status line.
  if (line.starts_with("HTTP/")) reception.retry_after.reset();
  if (line.size() >= name.size() && equals_ignoring_ascii_case(line.substr(0, name.size()), name)) {
    // The line arrives with its line ending, which must not count towards the length.
    const std::string_view value = trim(line.substr(name.size()));
    if (count_characters(value) <= retry_after_max_characters) {
      reception.retry_after = std::string(value);
    } else {
      // The last Retry-After line decides, so one that is too long also clears an earlier short
      // one.
      reception.retry_after.reset();
    }
  }
  return size * count;
}

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

std::string address_of(const HttpExchange& exchange) {
  const bool ipv6 = exchange.host.find(':') != std::string::npos;
  const std::string host = ipv6 ? "[" + exchange.host + "]" : exchange.host;
  return exchange.scheme + "://" + host + ":" + std::to_string(exchange.port) + exchange.target;
}

}  // namespace

Result<HttpAnswer> perform_http(const HttpExchange& exchange) {
  static std::once_flag initialised;
  // The global setup must come before the first handle, and call_once makes threads that arrive
  // together wait for it.
  std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (exchange.scheme != "http" && exchange.scheme != "https") return fail("scheme");
  if (exchange.host.empty()) return fail("host");

  const std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return fail("init");
  CURL* const handle = curl.get();
  std::unique_ptr<curl_slist, HeaderListDeleter> headers;
  for (const std::string& header : exchange.headers) {
    // Appending returns the head of the list, usually the pointer already owned. It must therefore
    // be released before the reset, which would otherwise free the list just extended. On failure
    // the old list is untouched and still owned.
    curl_slist* longer = curl_slist_append(headers.get(), header.c_str());
    if (longer == nullptr) return fail("headers");
    (void)headers.release();
    headers.reset(longer);
  }
  // Without this curl would add "Expect: 100-continue" to larger bodies and wait for the server's word.
  curl_slist* longer = curl_slist_append(headers.get(), "Expect:");
  if (longer == nullptr) return fail("headers");
  (void)headers.release();
  headers.reset(longer);

  Reception reception{.limit = exchange.reply_limit_bytes};
  const std::string address = address_of(exchange);
  const long step_ms = static_cast<long>(whole_ms(exchange.step_timeout));
  curl_easy_setopt(handle, CURLOPT_URL, address.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  // Keeps libcurl from using signals for its timeouts, which would disturb a program with several
  // threads.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(handle, CURLOPT_FORBID_REUSE, 1L);
  // Requests to this machine go direct even when the environment names a proxy.
  curl_easy_setopt(handle, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, step_ms);
  // Resolving, connecting, sending and receiving each have their step's time.
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, 4 * step_ms);
  curl_easy_setopt(handle, CURLOPT_USERAGENT, exchange.user_agent.c_str());
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &reception);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &reception);
  if (exchange.body) {
    // The size is given explicitly, so a body may contain zero bytes.
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, exchange.body->data());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(exchange.body->size()));
  }
  // libcurl picks POST when a body is set and GET otherwise; only another method has to be named,
  // such as PUT with a body.
  if (exchange.method != (exchange.body ? "POST" : "GET")) {
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, exchange.method.c_str());
  }

  const CURLcode performed = curl_easy_perform(handle);
  // Comes before the general check, since a transfer stopped by on_body also ends with an error
  // code.
  if (reception.too_large) return fail("reply too large");
  if (performed != CURLE_OK) return fail(curl_easy_strerror(performed));
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  if (status < 0 || status > 65'535) return fail("status");
  return HttpAnswer{static_cast<std::uint16_t>(status), std::move(reception.retry_after), std::move(reception.body)};
}

}  // namespace quorvane
