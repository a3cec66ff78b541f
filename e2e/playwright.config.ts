import { defineConfig } from "@playwright/test";

// Each scenario starts the built executable, which starts Debian's Chromium through a wrapper; the scenario drives
// that browser over the port the wrapper adds. No browser is downloaded.
export default defineConfig({
  testDir: ".",
  testMatch: "*.test.ts",
  // The scenarios share the resources folder beside the executable, so they run one at a time.
  workers: 1,
  timeout: 120_000,
  reporter: [["list"]],
  outputDir: "../build/e2e-results",
});
