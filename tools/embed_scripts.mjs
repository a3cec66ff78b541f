// usage: embed_scripts.mjs OUTPUT_FOLDER scripts/<window>/<name>.js...
// A script without imports or exports is embedded as it is. Any other is bundled into one expression whose value is
// its default export, so the host can call it as `script + "(" + request + ")"`.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { basename, dirname, join } from "node:path";
import { buildSync } from "esbuild";

const root = dirname(import.meta.dirname);

function scriptText(entry) {
  const source = readFileSync(join(root, entry), "utf8");
  if (!/^(import|export)\b/m.test(source)) return source;
  const { outputFiles } = buildSync({
    absWorkingDir: root,
    entryPoints: [entry],
    bundle: true,
    write: false,
    format: "iife",
    globalName: "script",
    charset: "utf8",
    minifyWhitespace: true,
  });
  return `(()=>{${outputFiles[0].text}return script?.default})()`;
}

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
