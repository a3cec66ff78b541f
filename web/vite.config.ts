import { resolve } from "node:path";
import react from "@vitejs/plugin-react";
import { defineConfig, type Plugin } from "vite";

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
/** The state module: the store, the bridge client, the live engine, error reports, storage and the rules they run. */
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

/** Splits the entry so that the dashboard's start loads three modules; the pieces loaded on demand split by themselves. */
function chunkOf(id: string): string | undefined {
  const path = id.replaceAll("\\", "/");
  if (SHARED.some((part) => path.includes(part))) return "InfoTip";
  if (STATE.some((part) => path.includes(part))) return "uiState";
  return undefined;
}

export default defineConfig({
  base: "./",
  plugins: [react(), plainFontFamilies()],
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
        manualChunks: chunkOf,
        assetFileNames: (asset) =>
          asset.names.some((name) => name.endsWith(".woff2"))
            ? "fonts/[name]-[hash][extname]"
            : "assets/[name]-[hash][extname]",
      },
    },
  },
});
