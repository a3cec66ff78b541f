// usage: embed_assets.mjs WEB_BUILD_FOLDER OUTPUT_FOLDER
// Stores every file of the web build as one brotli stream in web_assets.bin, and writes web_assets.cpp: the entries,
// a perfect-hash table over their keys, the hashes of the script files and of each page's inline scripts. Streams of
// unchanged files come from a cache, so a rebuild compresses only what changed.
import { createHash } from "node:crypto";
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join, relative, sep } from "node:path";
import { brotliCompressSync, constants } from "node:zlib";

const [webFolder, outputFolder] = process.argv.slice(2);
if (!existsSync(join(webFolder, "index.html"))) {
  console.error(`The web build is missing from ${webFolder}: run ./dev build.`);
  process.exit(1);
}
const cacheFolder = join(outputFolder, "web_assets.cache");
mkdirSync(cacheFolder, { recursive: true });

const sha256 = (bytes) => createHash("sha256").update(bytes).digest();
const scriptSource = (bytes) => `'sha256-${sha256(bytes).toString("base64")}'`;

function compressed(bytes) {
  const cached = join(cacheFolder, sha256(bytes).toString("hex"));
  if (existsSync(cached)) return readFileSync(cached);
  const stream = brotliCompressSync(bytes, {
    params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length },
  });
  writeFileSync(cached, stream);
  return stream;
}

// Scripts written in a page itself, without a src, need a hash of their own.
function inlineScriptHashes(page) {
  const hashes = [];
  for (const [, attributes, body] of page.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script>/gi)) {
    if (!/\bsrc\s*=/i.test(attributes) && body.length > 0) hashes.push(scriptSource(Buffer.from(body)));
  }
  return hashes.sort();
}

const fnv1a = (key, seed) => {
  let hash = (2166136261 ^ seed) >>> 0;
  for (const byte of Buffer.from(key)) hash = Math.imul(hash ^ byte, 16777619) >>> 0;
  // The final mix of MurmurHash3, so that the seed reaches the low bits.
  hash = Math.imul(hash ^ (hash >>> 16), 0x85ebca6b) >>> 0;
  hash = Math.imul(hash ^ (hash >>> 13), 0xc2b2ae35) >>> 0;
  return (hash ^ (hash >>> 16)) >>> 0;
};

// With one hash function a collision-free table of n keys needs room well beyond n: the chance that a seed places
// every key falls like exp(-n² / 2 size), so the table doubles whenever a round of seeds finds none.
const SEEDS_PER_SIZE = 2_000;
const MAX_SLOTS = 1 << 18;

function perfectHash(keys) {
  let size = 1;
  while (size < keys.length * 2) size *= 2;
  for (; size <= MAX_SLOTS; size *= 2) {
    for (let seed = 0; seed < SEEDS_PER_SIZE; seed++) {
      const slots = new Array(size).fill(0);
      const placed = keys.every((key, index) => {
        const slot = fnv1a(key, seed) % size;
        if (slots[slot] !== 0) return false;
        slots[slot] = index + 1;
        return true;
      });
      if (placed) return { seed, slots };
    }
  }
  throw new Error("No seed places every key in a slot of its own.");
}

const files = readdirSync(webFolder, { recursive: true, withFileTypes: true })
  .filter((entry) => entry.isFile())
  .map((entry) => join(entry.parentPath, entry.name))
  .sort();
const entries = [];
const blobs = [];
let offset = 0;
for (const file of files) {
  const bytes = readFileSync(file);
  const stream = compressed(bytes);
  const key = `/${relative(webFolder, file).split(sep).join("/")}`;
  entries.push({ key, offset, stored: stream.length, size: bytes.length, bytes });
  blobs.push(stream);
  offset += stream.length;
}
const blob = Buffer.concat(blobs);
const scripts = entries
  .filter(({ key }) => key.endsWith(".js"))
  .map(({ bytes }) => scriptSource(bytes))
  .sort();
const pages = entries
  .filter(({ key }) => key.endsWith(".html"))
  .map(({ key, bytes }) => ({ key, hashes: inlineScriptHashes(bytes.toString("utf8")) }));
const { seed, slots } = perfectHash(entries.map(({ key }) => key));

const text = (value) => JSON.stringify(value);
const blobPath = join(outputFolder, "web_assets.bin");
const source = `// Generated from the web build; do not edit.
#include "main/context/embedded_assets.h"

// The streams' digest, so that a changed blob always changes this file: ${sha256(blob).toString("hex")}
// Windows objects name their read-only section .rdata and know no way back to the previous section.
#ifdef _WIN32
#define QUORVANE_READ_ONLY ".section .rdata,\\"dr\\"\\n"
#define QUORVANE_BACK ".text\\n"
#else
#define QUORVANE_READ_ONLY ".section .rodata\\n"
#define QUORVANE_BACK ".previous\\n"
#endif
__asm__(QUORVANE_READ_ONLY ".balign 16\\nquorvane_web_assets:\\n.incbin ${text(blobPath).replaceAll("\\", "\\\\").replaceAll('"', '\\"')}\\n" QUORVANE_BACK);
extern "C" const char quorvane_web_assets[] __asm__("quorvane_web_assets");

namespace quorvane {
namespace {

const std::string_view blob(quorvane_web_assets, ${blob.length});

const AssetEntry entries[] = {
${entries.map(({ key, offset: at, stored, size }) => `    {${text(key)}, blob.substr(${at}, ${stored}), ${size}},`).join("\n")}
};

constexpr std::uint32_t slots[] = {${slots.join(", ")}};

constexpr std::string_view script_hashes[] = {
${scripts.map((hash) => `    ${text(hash)},`).join("\n") || '    "",'}
};
${pages.map(({ hashes }, index) => `constexpr std::string_view page_${index}[] = {${hashes.map(text).join(", ") || '""'}};`).join("\n")}

const PageHashes page_hashes[] = {
${pages.map(({ key, hashes }, index) => `    {${text(key)}, std::span(page_${index}, ${hashes.length})},`).join("\n")}
};

}  // namespace

AssetStoreRecord embedded_web_assets() {
  return {.entries = entries,
          .slots = slots,
          .seed = ${seed},
          .script_hashes = std::span(script_hashes, ${scripts.length}),
          .page_hashes = page_hashes};
}

}  // namespace quorvane
`;

const write = (path, content) => {
  if (existsSync(path) && readFileSync(path).equals(Buffer.from(content))) return;
  writeFileSync(path, content);
};
write(blobPath, blob);
write(join(outputFolder, "web_assets.cpp"), source);
