import react from "@vitejs/plugin-react";
import { defineConfig, type Plugin } from "vite";

/** The font packages name their faces "… Variable"; the interface's stacks name the families plainly. */
function plainFontFamilies(): Plugin {
  return {
    name: "plain-font-families",
    enforce: "pre",
    transform(code, id) {
      if (!id.includes("@fontsource-variable") || !id.endsWith(".css")) return null;
      return code.replace(/font-family: '([^']+) Variable';/g, "font-family: '$1';");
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
      output: {
        assetFileNames: (asset) =>
          asset.names.some((name) => name.endsWith(".woff2")) ? "fonts/[name]-[hash][extname]" : "assets/[name]-[hash][extname]",
      },
    },
  },
});
