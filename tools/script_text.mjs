// The text that the host embeds for one page script, scripts/<window>/<name>.js. A script without imports or exports
// is its own text. Any other is bundled into one expression whose value is its default export, so the host can call
// it as `script + "(" + request + ")"`.
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { buildSync } from "esbuild";

const root = dirname(import.meta.dirname);

export function scriptText(entry) {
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
