#include "live/vendor_hosts.h"

#include <gtest/gtest.h>

#include "base/testing/fake_event_loop.h"
#include "live/testing/live_fixture.h"
#include "platform/testing/fake_files.h"
#include "webview/testing/fake_webview.h"

namespace quorvane {
namespace {

const VendorHosts hosts = test_vendor_hosts();

Url address(std::string_view text) { return Url::parse(text).value(); }

TEST(VendorHostsTest, TellsVendorPagesApart) {
  struct Case {
    std::string_view url;
    bool evolution;
    bool game;
  };
  for (const auto& [url, evolution, game] : std::vector<Case>{
           {"https://evo-games.test/", true, true},
           {"https://a.b.evo-live.test/x", true, true},
           {"https://evo-live.test./x", true, true},
           {"http://evo-games.test/", false, true},
           {"https://notevo-games.test/", false, false},
           {"https://evo-games.test.example/", false, false},
           {"https://casino.test/frontend/evo/r1/", true, true},
           {"https://casino.test/frontend/evo", false, false},
           {"https://casino.test/Frontend/evo/", false, false},
           {"https://play.speed-baccarat.test/room/3", false, true},
           {"https://x.speed-baccarat.test/", false, false},
           {"https://casino.test/", false, false},
       }) {
    EXPECT_EQ(is_evolution_address(hosts, address(url)), evolution) << url;
    EXPECT_EQ(is_vendor_game_url(hosts, address(url)), game) << url;
  }
}

TEST(VendorHostsTest, SpeedHostIgnoresCaseAndTrailingDots) {
  EXPECT_TRUE(is_speed_vendor_host(hosts, "speed-baccarat.test"));
  EXPECT_TRUE(is_speed_vendor_host(hosts, "Play.Speed-Baccarat.TEST.."));
  EXPECT_FALSE(is_speed_vendor_host(hosts, "myspeed-baccarat.test"));
  EXPECT_FALSE(is_speed_vendor_host(hosts, ""));
}

TEST(VendorHostsTest, EvolutionPageNeedsTheVendorWindowAndAKnownAddress) {
  FakeEventLoop loop;
  FakeWebview webview(loop);
  EXPECT_TRUE(is_evolution_page(hosts, webview.add_window(window_label::vendor, "https://evo-games.test/").get()));
  EXPECT_FALSE(is_evolution_page(hosts, webview.add_window(window_label::lobby, "https://evo-games.test/").get()));
  EXPECT_FALSE(is_evolution_page(hosts, nullptr));
  const auto unloaded = webview.add_window(window_label::vendor, "https://evo-games.test/");
  unloaded->address.reset();
  EXPECT_FALSE(is_evolution_page(hosts, unloaded.get()));
}

TEST(VendorHostsTest, NormalizesEvolutionAddresses) {
  EXPECT_EQ(
      normalize_evolution_url(address("https://Casino.test:8443/frontend/evo/r2/?q=1#mw=1&app=baccarat.multiplay")),
      "https://casino.test:8443/frontend/evo/r2/#app=baccarat.multiplay");
  EXPECT_EQ(normalize_evolution_url(address("https://casino.test/frontend/evo/r2/#app=baccarat.multiplayer")),
            "https://casino.test/frontend/evo/r2/");
  EXPECT_EQ(normalize_evolution_url(address("http://casino.test/frontend/evo/r2/")), std::nullopt);
  EXPECT_EQ(normalize_evolution_url(address("https://evo-games.test/lobby")), std::nullopt);
}

TEST(VendorHostsTest, SiteKeyKeepsTheRegisteredName) {
  EXPECT_EQ(site_key("www.casino.test"), "casino.test");
  EXPECT_EQ(site_key("Casino.test."), "casino.test");
  EXPECT_EQ(site_key("play.casino.co.kr"), "casino.co.kr");
  EXPECT_EQ(site_key("play.casino.info.kr"), "info.kr");
  EXPECT_EQ(site_key("localhost"), "localhost");
}

TEST(VendorHostsTest, ReadsTheShippedListAndRefusesABrokenOne) {
  FakeFiles files;
  const Path folder = "/app/resources";
  files.put(folder / "vendor-hosts.json",
            R"({"evolutionDomains":["evo-games.test"],"speedHost":"speed.test","speedGameHosts":["speed.test"]})");
  const auto read = read_vendor_hosts(files, folder);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->evolution_domains, std::vector<std::string>{"evo-games.test"});

  for (const std::string_view broken : {
           R"({"evolutionDomains":[],"speedHost":"speed.test","speedGameHosts":[]})",
           R"({"evolutionDomains":["Evo.test"],"speedHost":"speed.test","speedGameHosts":[]})",
           R"({"evolutionDomains":["evo.test"],"speedHost":"speed.test","speedGameHosts":[],"extra":1})",
           R"({"evolutionDomains":["evo.test"],"speedHost":"speed.test"})",
           R"({"evolutionDomains":["evo.test", "evo.test/x"],"speedHost":"speed.test","speedGameHosts":[]})",
       }) {
    files.put(folder / "vendor-hosts.json", std::string(broken));
    EXPECT_EQ(read_vendor_hosts(files, folder), fail("The vendor host list is not valid.")) << broken;
  }
  EXPECT_EQ(read_vendor_hosts(files, "/elsewhere"), fail("The vendor host list cannot be read."));
}

}  // namespace
}  // namespace quorvane
