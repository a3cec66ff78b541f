import { resolve } from "node:path";
import react from "@vitejs/plugin-react";
import { defineConfig, normalizePath, type Plugin } from "vite";

/**
 * The font packages name their faces "… Variable" and declare the whole 100 to 900 axis; the interface's stacks name
 * the families plainly, and its faces run from 400 (body text) to 900 (scores, logo), as plain woff2.
 */
const plainFamilies = (css: string) =>
  css
    .replace(/(Noto Sans KR|Outfit) Variable/g, "$1")
    .replace(/@font-face\s*\{[^}]*\}/g, (face) =>
      face.replace(/font-weight:\s*100 900/, "font-weight: 400 900").replace(/(["'])woff2-variations\1/, "$1woff2$1"),
    );

function plainFontFamilies(): Plugin {
  return {
    name: "plain-font-families",
    transform(code, id) {
      return id.endsWith(".css") && code.includes("@font-face") ? plainFamilies(code) : null;
    },
    generateBundle(_options, bundle) {
      for (const file of Object.values(bundle)) {
        if (file.type === "asset" && file.fileName.endsWith(".css") && typeof file.source === "string") {
          file.source = plainFamilies(file.source);
        }
      }
    },
  };
}

/** The shared module: the component library's core and the small pieces every chunk shows (tips, formats, ids, texts). */
const SHARED = [
  "/node_modules/react/",
  "/src/ui/InfoTip.tsx",
  "/src/ui/infoTip.ts",
  "/src/ui/testIds.ts",
  "/src/ui/dialogFocus.ts",
  "/src/ui/styles/infoTip.css",
  "/src/domain/format.ts",
  "/src/domain/baccarat.ts",
  "/src/domain/real/codes.ts",
  "/src/domain/real/limits.ts",
];
/**
 * The state code: the store, the bridge client, the live engine, error reports, storage and the rules they run. What
 * the first screen needs of it (the store, the bridge client, error reports, storage) is the state module; the rest,
 * the live engine with its rules and schemas, loads after the first screen has painted.
 */
const STATE = [
  "/node_modules/zustand/",
  "/node_modules/zod/",
  "/node_modules/use-sync-external-store/",
  "/src/state/",
  "/src/client/",
  "/src/domain/",
  "/src/ui/sounds.ts",
  "/src/ui/dashboardUi.ts",
  "/src/ui/settingsTabs.ts",
  "/src/ui/windowEvents.ts",
  "/src/ui/dialogs.ts",
];
const ENTRY = normalizePath(resolve(import.meta.dirname, "src/main.tsx"));

type ModuleInfoOf = (id: string) => { importedIds: readonly string[] } | null;

/** The modules that the desktop entry reaches through static imports alone: what its first screen loads. */
function reachedFromEntry(getModuleInfo: ModuleInfoOf): Set<string> {
  const reached = new Set<string>();
  const next = [ENTRY];
  for (let id = next.pop(); id !== undefined; id = next.pop()) {
    if (reached.has(id)) continue;
    reached.add(id);
    next.push(...(getModuleInfo(id)?.importedIds ?? []));
  }
  return reached;
}

let firstScreen: Set<string> | undefined;

/** Each build finds the first screen's modules in its own module graph. */
function firstScreenModules(): Plugin {
  return {
    name: "first-screen-modules",
    buildStart() {
      firstScreen = undefined;
    },
  };
}

const matches = (parts: readonly string[]) => (id: string) => {
  const path = id.replaceAll("\\", "/");
  return parts.some((part) => path.includes(part));
};
const shared = matches(SHARED);
const state = matches(STATE);

/**
 * Splits the entry so that the first screen loads its entry, the shared module and the state module, and the live
 * engine loads as a module of its own; the pieces loaded on demand split by themselves. Each group takes the modules
 * its own ones import, so the groups are taken in this order: a module that the first screen needs stays with it.
 */
const groups = [
  { debugName: "InfoTip", name: (id: string) => (shared(id) ? "InfoTip" : null), priority: 3 },
  {
    debugName: "uiState",
    name: (id: string, context: { getModuleInfo: ModuleInfoOf }) => {
      if (!state(id)) return null;
      firstScreen ??= reachedFromEntry((module) => context.getModuleInfo(module));
      return firstScreen.has(id) ? "uiState" : null;
    },
    priority: 2,
  },
  { debugName: "liveEngine", name: (id: string) => (state(id) ? "liveEngine" : null), priority: 1 },
];

export default defineConfig({
  base: "./",
  plugins: [react(), plainFontFamilies(), firstScreenModules()],
  worker: { format: "es" },
  build: {
    outDir: "../build/web",
    emptyOutDir: true,
    reportCompressedSize: false,
    assetsInlineLimit: 0,
    rollupOptions: {
      // The desktop interface and the phone page, each with its own bundle.
      input: { index: resolve(import.meta.dirname, "index.html"), mobile: resolve(import.meta.dirname, "mobile.html") },
      output: {
        codeSplitting: { groups },
        assetFileNames: (asset) =>
          asset.names.some((name) => name.endsWith(".woff2"))
            ? "fonts/[name]-[hash][extname]"
            : "assets/[name]-[hash][extname]",
      },
    },
  },
});
