#include "update/download_page.h"

#include <gtest/gtest.h>

#include "platform/testing/loopback_http_server.h"
#include "reports/testing/report_fixture.h"

namespace quorvane {
namespace {

TEST(DownloadPage, AcceptsOnlyAReleaseInstallerPathOfTheEdition) {
  EXPECT_TRUE(is_accepted_installer_path("/downloads/windows/Quorvane-Windows-0.21.3-https-setup.exe", Edition::main));
  EXPECT_TRUE(
      is_accepted_installer_path("/downloads/windows/Tarnwick-Windows-12345.0.1-https-setup.exe", Edition::sibling));
  for (const char* refused : {"/downloads/windows/Quorvane-Windows-0.21-https-setup.exe",
                              "/downloads/windows/Quorvane-Windows-0.21.3.1-https-setup.exe",
                              "/downloads/windows/Quorvane-Windows-0.213456.1-https-setup.exe",
                              "/downloads/windows/quorvane-windows-0.21.3-https-setup.exe",
                              "/downloads/windows/Quorvane-Windows-0.21.3-https-setup.exe?x=1",
                              "https://elsewhere.test/downloads/windows/Quorvane-Windows-0.21.3-https-setup.exe",
                              "/downloads/windows/Quorvane-Windows--https-setup.exe",
                              "/downloads/windows/Tarnwick-Windows-0.21.3-https-setup.exe"}) {
    EXPECT_FALSE(is_accepted_installer_path(refused, Edition::main)) << refused;
  }
}

struct Lookup {
  std::vector<std::string> asked;
  std::vector<std::string> opened;

  Result<> run(std::string_view origin, Edition edition, Result<HttpReply, HttpFailure> reply) {
    return open_download_page(
        origin, edition,
        [&](const Url& base, std::string_view path) {
          asked.push_back(base.origin() + std::string(path));
          return reply;
        },
        [&](const std::string& address) -> Result<> {
          opened.push_back(address);
          return {};
        });
  }
};

TEST(DownloadPage, OpensTheInstallerAddressOnTheServersOrigin) {
  Lookup lookup;
  const auto reply =
      HttpReply{200, {}, R"({"url":"/downloads/windows/Tarnwick-Windows-0.21.3-https-setup.exe","x":1})"};
  EXPECT_TRUE(lookup.run("https://server.test:8443", Edition::sibling, reply));
  EXPECT_EQ(lookup.asked, std::vector<std::string>{"https://server.test:8443/api/downloads/windows/tarnwick"});
  EXPECT_EQ(lookup.opened, std::vector<std::string>{
                               "https://server.test:8443/downloads/windows/Tarnwick-Windows-0.21.3-https-setup.exe"});
}

TEST(DownloadPage, IsUnavailableWithoutAUsableAnswer) {
  const std::vector<Result<HttpReply, HttpFailure>> replies = {
      fail(HttpFailure::timeout), HttpReply{404, {}, "{}"}, HttpReply{200, {}, "{not json"}, HttpReply{200, {}, "[]"},
      HttpReply{200, {}, R"({"url":5})"}};
  for (const auto& reply : replies) {
    Lookup lookup;
    EXPECT_EQ(lookup.run("https://server.test", Edition::main, reply).error(), download_unavailable);
    EXPECT_TRUE(lookup.opened.empty());
  }
  Lookup lookup;
  EXPECT_EQ(lookup.run("not an origin", Edition::main, HttpReply{}).error(), download_unavailable);
  EXPECT_TRUE(lookup.asked.empty());
}

using DownloadCommandTest = ReportFixture;

TEST_F(DownloadCommandTest, AsksTheServerAndLogsTheOutcome) {
  LoopbackHttpServer server([](const ServedRequest& request) {
    if (request.target != "/api/downloads/windows") return ServedResponse{.status = 404};
    return ServedResponse{.body = R"({"url":"/downloads/windows/Quorvane-Windows-0.21.3-https-setup.exe"})"};
  });
  state = new_report_state(data_dir, server.origin(), files, clock);
  std::vector<std::string> opened;
  const auto open = [&](const std::string& address) -> Result<> {
    opened.push_back(address);
    if (opened.size() > 1) return fail(download_open_failed);
    return {};
  };
  const auto guard = [](const CommandCall& call) -> Result<> {
    if (call.caller().window_label != "main") return fail("This window cannot access the connection host.");
    return {};
  };
  std::vector<Result<Json>> answers;
  for (const char* window : {"main", "main", "live-vendor"}) {
    CommandCall call(
        "desktop_open_download_page", Json::object(), {window, std::string(own_origin)}, {},
        [&](Result<Json> outcome) { answers.push_back(std::move(outcome)); }, nullptr);
    desktop_open_download_page(call, clock, state, guard, open);
    clock.run_until_idle();
  }
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[0], Json());
  EXPECT_EQ(answers[1].error(), download_open_failed);
  EXPECT_EQ(answers[2].error(), "This window cannot access the connection host.");
  EXPECT_EQ(opened.at(0), server.origin() + "/downloads/windows/Quorvane-Windows-0.21.3-https-setup.exe");
  EXPECT_EQ(log_events(),
            (std::vector<std::string>{"download_page result=opened", "download_page result=download_open_failed"}));
}

}  // namespace
}  // namespace quorvane
