/*
 * Sends real requests to servers on the loopback address and checks both what the server received
 * and what the caller gets back. The failure cases cover an oversized body, a late reply, an
 * unsupported scheme, a refused connection and an untrusted certificate. Parsing of Retry-After
 * values is tested without a server.
 */
#include "reports/http_request.h"

#include <gtest/gtest.h>

#include "base/text.h"
#include "base/version.h"
#include "platform/process.h"
#include "platform/testing/loopback_http_server.h"
#include "platform/testing/temporary_folder.h"

namespace quorvane {
namespace {

Url origin_of(const LoopbackHttpServer& server) { return *Url::parse(server.origin()); }

TEST(HttpRequest, SendsJsonHeadersAndReturnsAnyStatus) {
  LoopbackHttpServer server([](const ServedRequest& request) {
    if (request.target == "/moved") return ServedResponse{.status = 302, .headers = {{"Location", "/elsewhere"}}};
    // The spaces and the plus sign take the header through the tolerant part of the Retry-After
    // parser, which must still give 30.
    return ServedResponse{.status = 429, .headers = {{"Retry-After", " +30 "}}, .body = "{\"ok\":1}"};
  });
  const auto posted = http_request(origin_of(server), "POST", "/api/client/host-reports", "{\"a\":1}", 4096);
  ASSERT_TRUE(posted);
  EXPECT_EQ(posted->status, 429);
  EXPECT_EQ(posted->retry_after_s, 30u);
  EXPECT_EQ(posted->body, "{\"ok\":1}");
  const auto moved = http_request(origin_of(server), "GET", "/moved", std::nullopt, 4096);
  EXPECT_EQ(moved->status, 302) << "a redirect is not followed";

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].body, "{\"a\":1}");
  EXPECT_EQ(requests[0].header("content-type"), "application/json");
  EXPECT_EQ(requests[0].header("accept"), "application/json");
  EXPECT_EQ(requests[0].header("user-agent"), "Quorvane-Desktop/" + std::string(app_version()));
  EXPECT_EQ(requests[1].method, "GET");
  // Content-Type belongs to POST requests only; a GET sends just Accept.
  EXPECT_EQ(requests[1].header("content-type"), "");
}

TEST(HttpRequest, RefusesAReplyOverTheLimit) {
  LoopbackHttpServer server([](const ServedRequest& request) {
    // One body exactly at the limit of 64 bytes and one a single byte above it show that the limit
    // itself is still allowed.
    return ServedResponse{.body = std::string(request.target == "/exact" ? 64 : 65, 'x')};
  });
  EXPECT_EQ(http_request(origin_of(server), "GET", "/exact", std::nullopt, 64)->body.size(), 64u);
  EXPECT_EQ(http_request(origin_of(server), "GET", "/over", std::nullopt, 64).error(), HttpFailure::failed);
}

TEST(HttpRequest, GivesUpOnALateReplyAndOnWhatItCannotReach) {
  // The reply comes after 600 ms but the caller waits 200 ms, so the result is a timeout and not a
  // failure. The request thread is still at work when the call returns.
  LoopbackHttpServer server([](const ServedRequest&) { return ServedResponse{.delay = 600ms}; });
  EXPECT_EQ(http_request(origin_of(server), "GET", "/", std::nullopt, 64, 200ms).error(), HttpFailure::timeout);
  // The scheme is refused before any connection is tried. The next case passes that check and
  // fails at connecting, provided nothing listens on port 1.
  EXPECT_EQ(http_request(*Url::parse("ftp://127.0.0.1/"), "GET", "/", std::nullopt, 64).error(), HttpFailure::failed);
  EXPECT_EQ(http_request(*Url::parse("http://127.0.0.1:1/"), "GET", "/", std::nullopt, 64).error(),
            HttpFailure::failed);
}

// A TLS server on loopback whose certificate nobody trusts.
TEST(HttpRequest, RefusesAnUntrustedCertificate) {
#ifdef _WIN32
  GTEST_SKIP() << "the certificate and its server come from a Linux program";
#endif
  const Path openssl = "/usr/bin/openssl";
  if (!std::filesystem::exists(openssl)) GTEST_SKIP() << "needs openssl";
  TemporaryFolder folder;
  const std::string key = (folder.path / "key.pem").string();
  const std::string certificate = (folder.path / "certificate.pem").string();
  // The certificate is self-signed and names the address the client connects to, so the name fits
  // and the missing trust is what remains to be refused. "-nodes" leaves the key unencrypted, so
  // the server can load it without asking for a passphrase.
  auto made = Process::start({.program = openssl,
                              .arguments = {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out",
                                            certificate, "-days", "1", "-subj", "/CN=127.0.0.1"}});
  ASSERT_TRUE(made);
  // The key and certificate must be complete before the server reads them, hence the wait for exit
  // code 0.
  ASSERT_EQ((*made)->wait(std::nullopt).value_or(std::nullopt), std::optional<ExitCode>(0));

  // A free port: the plain server's, once it has gone.
  const std::uint16_t port = LoopbackHttpServer([](const ServedRequest&) { return ServedResponse{}; }).port();
  // The lifetime is tied to the test process because a failed ASSERT leaves the test before the
  // kill at its end.
  auto server = Process::start({.program = openssl,
                                .arguments = {"s_server", "-accept", "127.0.0.1:" + std::to_string(port), "-cert",
                                              certificate, "-key", key, "-www"},
                                .pipes = ProcessPipes::standard_streams,
                                .lifetime = ProcessLifetime::ends_with_parent});
  ASSERT_TRUE(server);
  std::string said;
  // openssl prints "ACCEPT" once it is listening. Output may arrive in pieces, so it is collected
  // until the word is complete; an empty read means that the output has ended. Without this wait a
  // refused connection would give the same `failed` and the test would pass without reaching the
  // certificate.
  while (!contains(said, "ACCEPT")) {
    const std::string more = (*server)->read(ProcessOutput::output);
    ASSERT_FALSE(more.empty()) << "the TLS server did not start";
    said += more;
  }
  const Url origin = *Url::parse("https://127.0.0.1:" + std::to_string(port));
  EXPECT_EQ(http_request(origin, "GET", "/", std::nullopt, 4096).error(), HttpFailure::failed);
  (void)(*server)->kill();
}

TEST(RetryAfter, ReadsOnlyPlainSeconds) {
  EXPECT_EQ(read_retry_after("120"), 120u);
  EXPECT_EQ(read_retry_after(" 120 "), 120u);
  EXPECT_EQ(read_retry_after("+120"), 120u);
  // The last value consists of digits only but exceeds the 64-bit maximum of
  // 18,446,744,073,709,551,615, so it must be refused and not wrapped or capped.
  for (const char* refused : {"", "+", "-5", "1.5", "Wed, 21 Oct 2026 07:28:00 GMT", "99999999999999999999"}) {
    EXPECT_EQ(read_retry_after(refused), std::nullopt) << refused;
  }
}

}  // namespace
}  // namespace quorvane
