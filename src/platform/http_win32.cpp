/*
 * Performs one HTTP request with WinHTTP in its blocking mode. The session, connection and request
 * handles are each made from the one before and are closed in reverse order on every return.
 * Timeouts and features are set before sending; then the response is received, its headers are
 * queried and its body is read in pieces up to the limit.
 */
#include <windows.h>

#include <winhttp.h>

#include <array>

#include "platform/http.h"
#include "platform/wide_text_win32.h"

namespace quorvane {
namespace {

// WinHTTP's handles have a closing call of their own.
struct InternetHandle {
  explicit InternetHandle(HINTERNET value) : handle(value) {}
  // A copy would close the same handle twice.
  InternetHandle(const InternetHandle&) = delete;
  ~InternetHandle() {
    if (handle != nullptr) ::WinHttpCloseHandle(handle);
  }

  HINTERNET handle;
};

// The header buffer holds 32 wide characters: a longer value counts as absent.
constexpr std::size_t retry_after_units = 32;

// Must follow the failing call directly, as later system calls may replace the thread's last
// error. In a return statement the text is built before the handles' destructors run.
std::string failure(std::string_view step) {
  return std::string(step) + " (os error " + std::to_string(::GetLastError()) + ")";
}

std::optional<std::string> retry_after(HINTERNET request) {
  std::array<wchar_t, retry_after_units> value{};
  // The size goes in and comes back in bytes, and on success leaves out the closing null. "120"
  // comes back as 6 bytes, hence 3 characters. A value that does not fit makes the query fail,
  // just as a missing header does.
  DWORD size = sizeof value;
  if (!::WinHttpQueryHeaders(request, WINHTTP_QUERY_RETRY_AFTER, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &size,
                             WINHTTP_NO_HEADER_INDEX)) {
    return std::nullopt;
  }
  return narrowed(std::wstring_view(value.data(), size / sizeof(wchar_t)));
}

}  // namespace

Result<HttpAnswer> perform_http(const HttpExchange& exchange) {
  if (exchange.scheme != "http" && exchange.scheme != "https") return fail("scheme");
  if (exchange.host.empty()) return fail("host");

  // The system's automatic proxy where it knows one (Windows 8.1 on), else the proxy of the user's settings.
  const std::wstring agent = widened(exchange.user_agent);
  const auto open_session = [&agent](DWORD access) {
    return ::WinHttpOpen(agent.c_str(), access, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  };
  HINTERNET opened = open_session(WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY);
  // Systems that do not know the automatic access type refuse the first call, so the older type is
  // tried before giving up.
  if (opened == nullptr) opened = open_session(WINHTTP_ACCESS_TYPE_DEFAULT_PROXY);
  const InternetHandle session(opened);
  if (session.handle == nullptr) return fail(failure("open"));
  // The same time applies separately to resolving, connecting, sending and receiving.
  const int step_ms = static_cast<int>(whole_ms(exchange.step_timeout));
  ::WinHttpSetTimeouts(session.handle, step_ms, step_ms, step_ms, step_ms);

  const InternetHandle connection(::WinHttpConnect(session.handle, widened(exchange.host).c_str(), exchange.port, 0));
  if (connection.handle == nullptr) return fail(failure("connect"));
  const DWORD secure = exchange.scheme == "https" ? WINHTTP_FLAG_SECURE : 0;
  // WINHTTP_FLAG_ESCAPE_DISABLE keeps WinHTTP from escaping characters in the target, which is to
  // be sent as it is.
  const InternetHandle request(::WinHttpOpenRequest(
      connection.handle, widened(exchange.method).c_str(), widened(exchange.target).c_str(), nullptr,
      WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, secure | WINHTTP_FLAG_ESCAPE_DISABLE));
  if (request.handle == nullptr) return fail(failure("request"));
  // Both features are on by default and must be turned off before the request is sent.
  DWORD features = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_KEEP_ALIVE;
  ::WinHttpSetOption(request.handle, WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof features);

  std::wstring headers;
  for (const std::string& header : exchange.headers) headers += widened(header) + L"\r\n";
  // A missing body and an empty one are sent alike, with no data and a length of 0.
  const std::string body = exchange.body.value_or("");
  // The total length equals the length passed here, so the whole body goes out with this call and
  // no further write is needed.
  if (!::WinHttpSendRequest(request.handle, headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                            static_cast<DWORD>(headers.size()),
                            body.empty() ? WINHTTP_NO_REQUEST_DATA : const_cast<char*>(body.data()),
                            static_cast<DWORD>(body.size()), static_cast<DWORD>(body.size()), 0)) {
    return fail(failure("send"));
  }
  if (!::WinHttpReceiveResponse(request.handle, nullptr)) return fail(failure("receive"));

  DWORD status = 0;
  DWORD size = sizeof status;
  // The number flag makes WinHTTP store the status as a DWORD instead of text. The range check
  // must come before the cast to 16 bits, which would cut a larger value.
  if (!::WinHttpQueryHeaders(request.handle, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX) ||
      status > 65'535) {
    return fail("status");
  }
  HttpAnswer answer{.status = static_cast<std::uint16_t>(status), .retry_after = retry_after(request.handle)};
  std::array<char, 16384> buffer;
  while (true) {
    DWORD count = 0;
    if (!::WinHttpReadData(request.handle, buffer.data(), buffer.size(), &count)) return fail(failure("read"));
    // A successful read of 0 bytes marks the end of the body.
    if (count == 0) break;
    // Checked before appending, so the stored body never exceeds the limit; one of exactly the
    // limit passes.
    if (answer.body.size() + count > exchange.reply_limit_bytes) return fail("reply too large");
    answer.body.append(buffer.data(), count);
  }
  return answer;
}

}  // namespace quorvane
