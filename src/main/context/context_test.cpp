#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <set>

#include "base/text.h"
#include "main/context/app_context.h"
#include "main/context/permissions.h"
#include "main/context/policy.h"

namespace quorvane {
namespace {

const std::vector<std::string> game_domains = {"evo-games.test", "evo-live.test", "evo-tables.test", "evo-studio.test"};

TEST(AccessTable, AdmitsEachWindowFromItsOwnPagesOnly) {
  const std::vector<CommandGrant> grants = resolve_grants(application_capabilities(game_domains));
  struct Case {
    std::string_view window;
    std::string_view origin;
    std::string_view command;
    bool granted;
  };
  const Case cases[] = {
      {"main", "http://quorvane.localhost", "bridge_open", true},
      {"main", "http://quorvane.localhost", "desktop_apply_update", true},
      {"main", "http://quorvane.localhost", "window_toggle_maximize", true},
      {"main", "http://quorvane.localhost", "window_maximize", false},
      {"main", "http://quorvane.localhost", "live_publish", false},
      {"main", "http://quorvane.localhost", "demo_native_action", false},
      {"main", "https://table.evo-games.test", "bridge_open", false},
      {"main", "http://quorvane.localhost:8080", "bridge_open", false},
      {"Main", "http://quorvane.localhost", "bridge_open", false},
      {"live-vendor", "http://quorvane.localhost", "bridge_write", false},
      {"live-vendor", "https://table.evo-games.test", "bridge_write", false},
      {"live-vendor", "https://table.evo-games.test", "window_close", false},
      {"live-vendor", "https://casino.example", "live_publish", true},
      {"live-vendor", "http://casino.example", "live_publish", false},
      {"live-vendor", "http://quorvane.localhost", "live_publish", false},
      {"live-vendor", "https://evo-live.test", "live_publish", true},
      {"live-vendor", "https://evo-live.test", "demo_native_stop", false},
      {"live-vendor", "https://a.b.evo-studio.test", "demo_native_stop", true},
      {"live-vendor", "https://casino.example", "demo_native_action", false},
      {"live-vendor", "https://notevo-games.test", "demo_native_action", false},
      {"live-vendor-lobby", "https://table.evo-games.test", "live_publish", false},
      {"live-vendor-lobby", "http://quorvane.localhost", "bridge_open", false},
  };
  for (const Case& each : cases) {
    const Caller caller{.window_label = std::string(each.window), .origin = std::string(each.origin)};
    EXPECT_EQ(is_granted(grants, each.command, caller), each.granted)
        << each.window << " " << each.origin << " " << each.command;
  }

  std::set<std::string> commands;
  for (const CommandGrant& grant : grants) commands.insert(grant.command);
  EXPECT_EQ(commands.size(), 37U);
  EXPECT_EQ(application_permissions().size(), 63U);
}

TEST(AccessTable, RefusesWhatItCannotBuild) {
  std::vector<Capability> capabilities = application_capabilities(std::vector<std::string>{"bad domain"});
  EXPECT_THROW(resolve_grants(capabilities), std::exception);
  capabilities = application_capabilities(game_domains);
  capabilities[0].permissions.push_back("deny-bridge-open");
  const std::vector<CommandGrant> grants = resolve_grants(capabilities);
  EXPECT_FALSE(is_granted(grants, "bridge_open", {.window_label = "main", .origin = "http://quorvane.localhost"}));
  capabilities[0].permissions.push_back("allow-everything");
  EXPECT_THROW(resolve_grants(capabilities), std::exception);
}

std::string brotli(std::string_view bytes) {
  std::string stream(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
  std::size_t size = stream.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                                    reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                                    reinterpret_cast<std::uint8_t*>(stream.data())));
  stream.resize(size);
  return stream;
}

// A store built as the generator builds one.
struct Store {
  explicit Store(std::vector<std::pair<std::string, std::string>> files) {
    for (const auto& [key, body] : files) streams.emplace_back(key, brotli(body), body.size());
    for (const auto& [key, stream, size] : streams) entries.push_back({key, stream, size});
    slots.resize(2 * entries.size());
    for (bool placed = false; !placed; ++seed) {
      std::ranges::fill(slots, 0);
      placed = true;
      for (std::size_t index = 0; index < entries.size() && placed; ++index) {
        std::uint32_t& slot = slots[asset_slot(entries[index].key, seed, slots.size())];
        placed = slot == 0;
        slot = static_cast<std::uint32_t>(index + 1);
      }
    }
    --seed;
  }

  AssetStoreRecord record() const {
    return {.entries = entries, .slots = slots, .seed = seed, .script_hashes = hashes, .page_hashes = pages};
  }

  std::vector<std::tuple<std::string, std::string, std::size_t>> streams;
  std::vector<AssetEntry> entries;
  std::vector<std::uint32_t> slots;
  std::uint32_t seed = 0;
  std::vector<std::string_view> hashes = {"'sha256-a'", "'sha256-b'"};
  std::vector<std::string_view> inline_hashes = {"'sha256-inline'"};
  std::vector<PageHashes> pages = {{"/inline.html", inline_hashes}};
};

std::string header(const Asset& asset, std::string_view name) {
  for (const auto& [key, value] : asset.headers) {
    if (key == name) return value;
  }
  return "none";
}

TEST(AssetStore, ServesEachFileByItsExactKey) {
  const std::string script(70'000, 'x');
  const Store store({{"/index.html", "<!doctype html><title>Quorvane</title>"},
                     {"/assets/index-a1.js", script},
                     {"/fonts/한.woff2", "font"},
                     {"/settings/index.html", "settings"},
                     {"/sounds/bet.mp3", "mp3"},
                     {"/data.bin", "?"}});
  // The generator hashes keys the same way.
  EXPECT_EQ(asset_slot("/index.html", 0, 1U << 31), 528'702'661U % (1U << 31));
  EXPECT_EQ(asset_slot("/fonts/한.woff2", 7, 1U << 31), 2'080'217'183U % (1U << 31));

  const auto assets = serve_assets(store.record(), content_security_policy());
  const std::tuple<std::string_view, std::string_view, std::string_view> cases[] = {
      {"/assets/index-a1.js", "text/javascript; charset=utf-8", script},
      {"/fonts/한.woff2", "font/woff2", "font"},
      {"/sounds/bet.mp3", "audio/mpeg", "mp3"},
      {"/data.bin", "application/octet-stream", "?"},
      {"/settings", "text/html; charset=utf-8", "settings"},
      {"/settings/", "text/html; charset=utf-8", "settings"},
      {"/", "text/html; charset=utf-8", "<!doctype html><title>Quorvane</title>"},
      {"/no/such/route", "text/html; charset=utf-8", "<!doctype html><title>Quorvane</title>"},
      // The entry page shown at a deeper path asks for its files below that path.
      {"/settings/patterns", "text/html; charset=utf-8", "<!doctype html><title>Quorvane</title>"},
      {"/settings/assets/index-a1.js", "text/javascript; charset=utf-8", script},
      {"/a/b/c/fonts/한.woff2", "font/woff2", "font"},
      {"/a/sounds/bet.mp3", "audio/mpeg", "mp3"},
      {"/a/settings/index.html", "text/html; charset=utf-8", "<!doctype html><title>Quorvane</title>"},
  };
  for (const auto& [path, type, body] : cases) {
    const std::optional<Asset> asset = assets->find(path);
    ASSERT_TRUE(asset) << path;
    EXPECT_EQ(asset->content_type, type) << path;
    EXPECT_EQ(asset->body, body) << path;
    EXPECT_EQ(header(*asset, "Content-Security-Policy") != "none", type.starts_with("text/html")) << path;
  }
  EXPECT_EQ(find_asset_entry(store.record(), "/INDEX.html"), nullptr);
  EXPECT_EQ(find_asset_entry(store.record(), "/index.htm"), nullptr);
}

TEST(AssetStore, GivesEachPageItsPolicy) {
  const Store store({{"/index.html", "<html></html>"},
                     {"/mobile.html", "<style nonce=\"__QUORVANE_STYLE_NONCE__\">a{}</style>"},
                     {"/inline.html", "<script>__QUORVANE_SCRIPT_NONCE__ __QUORVANE_SCRIPT_NONCE__</script>"}});
  const auto assets = serve_assets(store.record(), content_security_policy());

  const std::string index_policy = header(*assets->find("/index.html"), "Content-Security-Policy");
  EXPECT_EQ(index_policy,
            "default-src 'self'; script-src 'self' 'sha256-a' 'sha256-b'; style-src 'self' 'unsafe-inline'; "
            "img-src 'self' data:; font-src 'self' data:; media-src 'self' blob:; connect-src 'none'; "
            "object-src 'none'; base-uri 'none'; frame-src 'none'; form-action 'none'");

  const auto nonce_of = [&](std::string_view path) {
    const Asset page = *assets->find(path);
    const std::string policy = header(page, "Content-Security-Policy");
    const std::size_t at = page.body.find("nonce=\"") + 7;
    const std::string nonce = page.body.substr(at, page.body.find('"', at) - at);
    EXPECT_TRUE(contains(policy, "style-src 'self' 'unsafe-inline' 'nonce-" + nonce + "'")) << policy;
    EXPECT_FALSE(contains(page.body, style_nonce_placeholder));
    return nonce;
  };
  EXPECT_NE(nonce_of("/mobile.html"), nonce_of("/mobile.html"));

  const Asset inline_page = *assets->find("/inline.html");
  const std::string nonce = inline_page.body.substr(8, 32);
  EXPECT_EQ(inline_page.body, "<script>" + nonce + " " + nonce + "</script>");
  EXPECT_TRUE(contains(header(inline_page, "Content-Security-Policy"),
                       "script-src 'self' 'sha256-a' 'sha256-b' 'sha256-inline' 'nonce-" + nonce + "';"));
}

TEST(AssetStore, TreatsAStreamThatDoesNotDecodeAsMissing) {
  Store store({{"/index.html", "page"}, {"/a.js", "script"}});
  std::get<1>(store.streams[1]).back() ^= 0x55;
  store.entries[1].compressed = std::get<1>(store.streams[1]);
  store.entries[0].size += 1;
  const auto assets = serve_assets(store.record(), content_security_policy());
  EXPECT_FALSE(assets->find("/a.js"));
  EXPECT_FALSE(assets->find("/index.html"));
}

TEST(AppContext, CarriesTheProductsIdentity) {
  const AppContext context = generate_app_context({}, game_domains);
  EXPECT_EQ(context.package.name, "Quorvane");
  EXPECT_EQ(context.package.version, (SemanticVersion{0, 20, 127}));
  EXPECT_EQ(context.package.identifier, "com.quorvane.desktop");
  EXPECT_EQ(context.package.package_name, "quorvane-desktop");
  EXPECT_FALSE(context.grants.empty());
  EXPECT_EQ(parse_semantic_version("0.20.127-rc1"), std::nullopt);
  EXPECT_EQ(parse_semantic_version("0.020.1"), std::nullopt);
  EXPECT_EQ(parse_semantic_version("1.2"), std::nullopt);
}

}  // namespace
}  // namespace quorvane
