// usage: embed_scripts.mjs OUTPUT_FOLDER scripts/<window>/<name>.js...
// Each header holds the script's text as tools/script_text.mjs makes it.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { basename, dirname, join } from "node:path";
import { scriptText } from "./script_text.mjs";

function header(entry) {
  const text = scriptText(entry);
  return `#pragma once
#include <string_view>
namespace quorvane::scripts::${basename(dirname(entry))} {
inline constexpr std::string_view ${basename(entry, ".js")}{R"script(${text})script", ${Buffer.byteLength(text)}};
}
`;
}

const [outputFolder, ...entries] = process.argv.slice(2);
for (const entry of entries) {
  const path = join(outputFolder, entry.replace(/\.js$/, ".h"));
  const text = header(entry);
  // An unchanged header keeps its time, so that its users are not compiled again.
  if (existsSync(path) && readFileSync(path, "utf8") === text) continue;
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(path, text);
}
