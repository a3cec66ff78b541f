import { resolve } from "node:path";
import react from "@vitejs/plugin-react";
import { defineConfig, type Plugin } from "vite";

/** The font packages name their faces "… Variable"; the interface's stacks name the families plainly. */
const plainFamilies = (css: string) => css.replace(/(Noto Sans KR|Outfit) Variable/g, "$1");

function plainFontFamilies(): Plugin {
  return {
    name: "plain-font-families",
    transform(code, id) {
      return id.endsWith(".css") && code.includes(" Variable") ? plainFamilies(code) : null;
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
        assetFileNames: (asset) =>
          asset.names.some((name) => name.endsWith(".woff2"))
            ? "fonts/[name]-[hash][extname]"
            : "assets/[name]-[hash][extname]",
      },
    },
  },
});
