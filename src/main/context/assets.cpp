#include "main/context/assets.h"

#include <brotli/decode.h>

#include <array>
#include <vector>

#include "base/ids.h"
#include "base/text.h"
#include "main/context/policy.h"

namespace quorvane {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 14> content_types = {{
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".json", "application/json"},
    {".woff2", "font/woff2"},
    {".woff", "font/woff"},
    {".mp3", "audio/mpeg"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".ico", "image/x-icon"},
    {".webp", "image/webp"},
    {".wasm", "application/wasm"},
    {".txt", "text/plain; charset=utf-8"},
}};

std::string_view content_type_of(std::string_view key) {
  for (const auto& [extension, type] : content_types) {
    if (key.ends_with(extension)) return type;
  }
  return "application/octet-stream";
}

// The whole stream, which must end exactly at the stored size.
std::optional<std::string> decompress(const AssetEntry& entry) {
  std::string body(entry.size, '\0');
  std::size_t size = body.size();
  const auto* input = reinterpret_cast<const std::uint8_t*>(entry.compressed.data());
  if (BrotliDecoderDecompress(entry.compressed.size(), input, &size, reinterpret_cast<std::uint8_t*>(body.data())) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      size != entry.size) {
    return std::nullopt;
  }
  return body;
}

// Puts one fresh number in place of every occurrence of `placeholder`; gives the source for the policy, if any.
std::optional<std::string> put_nonce(std::string& page, std::string_view placeholder) {
  if (!contains(page, placeholder)) return std::nullopt;
  const std::string nonce = new_compact_uuid();
  page = replace_all(page, placeholder, nonce);
  return "'nonce-" + nonce + "'";
}

class EmbeddedAssets final : public AssetSource {
 public:
  EmbeddedAssets(AssetStoreRecord store, std::string policy) : store_(store), policy_(std::move(policy)) {}

  std::optional<Asset> find(std::string_view path) const override {
    const AssetEntry* entry = find_with_fallbacks(path);
    if (entry == nullptr) return std::nullopt;
    std::optional<std::string> body = decompress(*entry);
    if (!body) return std::nullopt;
    Asset asset{.content_type = std::string(content_type_of(entry->key)), .body = std::move(*body)};
    if (entry->key.ends_with(".html")) {
      asset.headers.emplace_back("Content-Security-Policy", page_policy(entry->key, asset.body));
    }
    return asset;
  }

 private:
  const AssetEntry* find_with_fallbacks(std::string_view path) const {
    const std::string folder(path.ends_with('/') ? path.substr(0, path.size() - 1) : path);
    for (const std::string& key : {std::string(path), folder + ".html", folder + "/index.html"}) {
      if (const AssetEntry* entry = find_asset_entry(store_, key)) return entry;
    }
    if (const AssetEntry* entry = find_below_other_path(path)) return entry;
    return find_asset_entry(store_, "/index.html");
  }

  // The entry page names its scripts, style sheets, fonts and sounds relative to itself, so a page shown at a path
  // of several folders asks for them below that path ("/settings/assets/index.js"): the longest tail of the path
  // that is a stored file other than a page answers for it.
  const AssetEntry* find_below_other_path(std::string_view path) const {
    for (std::size_t slash = path.find('/', 1); slash != std::string_view::npos; slash = path.find('/', slash + 1)) {
      const std::string_view tail = path.substr(slash);
      if (tail.ends_with(".html")) continue;
      if (const AssetEntry* entry = find_asset_entry(store_, tail)) return entry;
    }
    return nullptr;
  }

  std::string page_policy(std::string_view key, std::string& page) const {
    std::vector<std::string> scripts(store_.script_hashes.begin(), store_.script_hashes.end());
    for (const PageHashes& own : store_.page_hashes) {
      if (own.page == key) scripts.insert(scripts.end(), own.hashes.begin(), own.hashes.end());
    }
    std::vector<std::string> styles;
    if (auto source = put_nonce(page, script_nonce_placeholder)) scripts.push_back(std::move(*source));
    if (auto source = put_nonce(page, style_nonce_placeholder)) styles.push_back(std::move(*source));
    return policy_with_sources(policy_, scripts, styles);
  }

  AssetStoreRecord store_;
  std::string policy_;
};

}  // namespace

std::size_t asset_slot(std::string_view key, std::uint32_t seed, std::size_t slot_count) {
  std::uint32_t hash = 2'166'136'261U ^ seed;
  for (const char c : key) {
    hash ^= static_cast<std::uint8_t>(c);
    hash *= 16'777'619U;
  }
  // The final mix of MurmurHash3, so that the seed reaches the low bits.
  hash = (hash ^ (hash >> 16U)) * 0x85EB'CA6BU;
  hash = (hash ^ (hash >> 13U)) * 0xC2B2'AE35U;
  return (hash ^ (hash >> 16U)) % slot_count;
}

const AssetEntry* find_asset_entry(const AssetStoreRecord& store, std::string_view key) {
  if (store.slots.empty()) return nullptr;
  const std::uint32_t held = store.slots[asset_slot(key, store.seed, store.slots.size())];
  if (held == 0 || held > store.entries.size()) return nullptr;
  const AssetEntry& entry = store.entries[held - 1];
  return entry.key == key ? &entry : nullptr;
}

std::shared_ptr<const AssetSource> serve_assets(AssetStoreRecord store, std::string policy) {
  return std::make_shared<EmbeddedAssets>(store, std::move(policy));
}

}  // namespace quorvane
