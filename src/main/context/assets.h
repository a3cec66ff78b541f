#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "webview/command.h"

namespace quorvane {

// One file of the web build, stored as a single brotli stream.
struct AssetEntry {
  // "/" and the file's path in the build output: "/index.html", "/assets/index-BdKEPbV-.js".
  std::string_view key;
  std::string_view compressed;
  std::size_t size = 0;
};

// Extra script sources that one page alone needs, for scripts written inline in it.
struct PageHashes {
  std::string_view page;
  std::span<const std::string_view> hashes;
};

// The web build as the build embeds it. `slots` is a perfect-hash table over the keys: a key's slot, found with
// `asset_slot`, holds its entry's index plus 1, or 0 for no key.
struct AssetStoreRecord {
  std::span<const AssetEntry> entries;
  std::span<const std::uint32_t> slots;
  std::uint32_t seed = 0;
  // "'sha256-…'" of every script file, in ascending order.
  std::span<const std::string_view> script_hashes;
  std::span<const PageHashes> page_hashes;
};

// FNV-1a started from `seed`, with the final mix of MurmurHash3, modulo `slot_count`. The generator of the table uses the same.
std::size_t asset_slot(std::string_view key, std::uint32_t seed, std::size_t slot_count);

// The entry of exactly `key`, or null.
const AssetEntry* find_asset_entry(const AssetStoreRecord& store, std::string_view key);

// The placeholders that a served page may hold; each occurrence becomes the same fresh number.
inline constexpr std::string_view script_nonce_placeholder = "__QUORVANE_SCRIPT_NONCE__";
inline constexpr std::string_view style_nonce_placeholder = "__QUORVANE_STYLE_NONCE__";

// The program's own origin as the store serves it: a path with no entry falls back to the path with ".html", then
// with "/index.html", then to "/index.html". Each file is decompressed anew; a page carries the content-security
// policy with the script hashes and fresh nonces.
std::shared_ptr<const AssetSource> serve_assets(AssetStoreRecord store, std::string policy);

}  // namespace quorvane
