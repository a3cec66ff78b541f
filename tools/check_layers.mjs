// Fails when a source reaches across the layers of docs/architecture.md.
import { readdirSync, readFileSync } from "node:fs";

const modules = [...readFileSync("CMakeLists.txt", "utf8").matchAll(/^add_module\((\w+)\)/gm)].map((match) => match[1]);
const systemHeader = /#include <(windows|winhttp|unistd|fcntl|signal|spawn|poll|sys\/\w+|curl\/\w+)\.h>/;
const devToolsMethod = /"(Browser|Emulation|Fetch|Input|Inspector|Network|Page|Runtime|Target)\.[a-z]\w+"/;

const sourcesIn = (folder, pattern) =>
  readdirSync(folder, { recursive: true })
    .filter((name) => pattern.test(name))
    .map((name) => ({ path: `${folder}/${name}`, text: readFileSync(`${folder}/${name}`, "utf8") }));

function* nativeFaults({ path, text }) {
  const module = path.split("/")[1];
  for (const [, included] of text.matchAll(/#include "(\w+)\//g)) {
    if (modules.indexOf(included) > modules.indexOf(module)) yield `${path} includes the higher module ${included}`;
  }
  if (module !== "platform" && systemHeader.test(text)) yield `${path} includes a system header`;
  if (!path.startsWith("src/webview/devtools/") && devToolsMethod.test(text)) yield `${path} names a DevTools method`;
}

function* domainFaults({ path, text }) {
  if (/from "(react|zustand)|from "[./]+\/(state|ui|features)\/|\b(local|session)Storage\b/.test(text)) {
    yield `${path} is not pure`;
  }
}

const faults = [
  ...sourcesIn("src", /\.(h|cpp)$/).flatMap((source) => [...nativeFaults(source)]),
  ...sourcesIn("web/src", /^domain\/.*\.ts$/).flatMap((source) => [...domainFaults(source)]),
];
for (const fault of faults) console.error(fault);
process.exitCode = faults.length > 0 ? 1 : 0;
