#include "main/commands.h"

#include <gtest/gtest.h>

#include "base/testing/fake_event_loop.h"
#include "main/context/permissions.h"
#include "main/guard.h"
#include "main/shell_commands.h"
#include "platform/testing/fake_files.h"
#include "reports/report_state.h"
#include "webview/testing/fake_webview.h"

namespace quorvane {
namespace {

const std::vector<std::string> game_domains = {"evo-games.test", "evo-live.test", "evo-tables.test", "evo-studio.test"};

TEST(OwnOrigin, IsAnyPageOfTheProgramsOrigin) {
  const std::pair<std::string_view, bool> cases[] = {
      {"http://quorvane.localhost/", true},
      {"http://quorvane.localhost/index.html", true},
      {"http://QUORVANE.localhost:80/index.html#/settings?tab=1", true},
      {"quorvane://localhost/index.html", true},
      {"http://quorvane.localhost/index.html?", true},
      {"http://quorvane.localhost/?onboarding=1", true},
      {"http://quorvane.localhost/settings/patterns", true},
      {"http://quorvane.localhost/index.html/", true},
      {"https://quorvane.localhost/", false},
      {"http://quorvane.localhost:8080/", false},
      {"http://user@quorvane.localhost/", false},
      {"http://quorvane.localhost.example/", false},
      {"quorvane://other/index.html", false},
  };
  for (const auto& [text, own] : cases) EXPECT_EQ(is_own_origin(Url::parse(text).value()), own) << text;
}

// The program's dispatch behind the real access table, on a played browser.
class Dispatch : public testing::Test {
 protected:
  Dispatch() {
    webview.services.grants = resolve_grants(application_capabilities(game_domains));
    webview.services.on_command = [this](CommandCall& call) { return invoke_handler(call, app); };
    app.states.desktop = std::make_shared<DesktopState>(
        DesktopState{"PC", "/data", nullptr, new_report_state("/data", "https://server.test", files, loop)});
  }

  Result<Json> call(std::string_view window, std::string origin, std::string name, Json arguments = Json::object()) {
    const auto answer = webview.call(window, std::move(origin), std::move(name), std::move(arguments));
    loop.run_until_idle();
    return answer->value_or(fail("unanswered"));
  }

  FakeEventLoop loop;
  FakeFiles files{loop};
  FakeWebview webview{loop};
  Application app{.loop = loop};
};

std::string error_of(const Result<Json>& outcome) { return outcome ? "answered" : outcome.error(); }

TEST_F(Dispatch, KnowsExactlyItsCommands) {
  EXPECT_EQ(command_table().size(), 31U);
  webview.add_window("main", "http://quorvane.localhost/index.html");
  webview.services.grants.push_back({"live_Open", "main", std::nullopt});
  webview.services.grants.push_back({"live_open ", "main", std::nullopt});
  webview.services.grants.push_back({"desktop_set_identityx", "main", std::nullopt});
  for (const std::string_view name : {"live_Open", "live_open ", "desktop_set_identityx"}) {
    EXPECT_EQ(error_of(call("main", "http://quorvane.localhost", std::string(name))), command_error::not_found);
  }
}

TEST_F(Dispatch, GuardsTheOperatorsCommands) {
  // The page of the main window answers with its route, whatever the calling frame says.
  struct Case {
    std::string_view window;
    std::string_view shown;
    std::string_view origin;
    std::string_view command;
    std::string_view expected;
  };
  const Case cases[] = {
      {"main", "http://quorvane.localhost/index.html#/live", "http://quorvane.localhost", "desktop_set_identity",
       "answered"},
      {"main", "http://quorvane.localhost/", "http://quorvane.localhost", "desktop_set_identity", "answered"},
      {"main", "http://quorvane.localhost/?onboarding=1", "http://quorvane.localhost", "desktop_set_identity",
       "answered"},
      {"main", "http://quorvane.localhost/settings", "http://quorvane.localhost", "desktop_set_identity", "answered"},
      {"main", "http://quorvane.localhost:8080/", "http://quorvane.localhost", "desktop_set_identity",
       main_window_only},
      {"main", "https://casino.example/", "https://casino.example", "desktop_set_identity", command_error::not_allowed},
      {"main", "http://quorvane.localhost/", "http://quorvane.localhost", "live_publish", command_error::not_allowed},
      {"live-vendor", "https://t.evo-games.test/", "https://t.evo-games.test", "desktop_set_identity",
       command_error::not_allowed},
      {"live-vendor", "https://t.evo-games.test/", "https://t.evo-games.test", "bridge_write",
       command_error::not_allowed},
      {"main", "http://quorvane.localhost:8080/", "http://quorvane.localhost", "desktop_open_windows_update",
       main_window_only},
  };
  for (const Case& each : cases) {
    webview.add_window(each.window, each.shown);
    // Arguments that the command would refuse do not matter to the guard.
    EXPECT_EQ(error_of(call(each.window, std::string(each.origin), std::string(each.command),
                            {{"username", "operator"}, {"deviceId", Json::array()}})),
              each.expected)
        << each.window << " " << each.shown << " " << each.command;
  }
  // A window that differs from "main" only by letter case is refused by the guard, even when a table admits it.
  webview.add_window("MAIN", "http://quorvane.localhost/");
  webview.services.grants.push_back({"desktop_set_identity", "MAIN", std::nullopt});
  EXPECT_EQ(error_of(call("MAIN", "http://quorvane.localhost", "desktop_set_identity")), main_window_only);
}

TEST_F(Dispatch, RunsEachCallAsATaskOfItsOwn) {
  webview.add_window("main", "http://quorvane.localhost/");
  const auto answer = webview.call("main", "http://quorvane.localhost", "desktop_set_identity");
  EXPECT_FALSE(answer->has_value());
  loop.run_until_idle();
  EXPECT_EQ(answer->value(), Json());
}

TEST(GuideAddress, StaysOnTheServersOrigin) {
  const std::tuple<std::string_view, std::string_view, std::string_view> cases[] = {
      {"https://server.test", "https://server.test/guide/", "opened"},
      {"https://server.test:8443/api/v1?x=1#top", "https://server.test:8443/guide/", "opened"},
      {"http://127.0.0.1:5173", "http://127.0.0.1:5173/guide/", "opened"},
      {"ftp://server.test", "", "guide_unavailable"},
      {"not a url", "", "guide_unavailable"},
  };
  for (const auto& [origin, guide, outcome] : cases) {
    std::string opened;
    const Result<> result = open_guide_page(origin, [&](const std::string& target) -> Result<> {
      opened = target;
      return {};
    });
    EXPECT_EQ(result ? "opened" : result.error(), outcome) << origin;
    EXPECT_EQ(opened, guide) << origin;
  }
  EXPECT_EQ(open_guide_page("https://server.test", [](const std::string&) -> Result<> { return fail("x"); }).error(),
            "guide_open_failed");
}

}  // namespace
}  // namespace quorvane
