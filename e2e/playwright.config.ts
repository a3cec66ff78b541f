import { defineConfig } from "@playwright/test";

// Each scenario starts the built executable on the practice tables and drives it over a DevTools port.
export default defineConfig({
  testDir: ".",
  testMatch: "*.test.ts",
  // The scenarios share the resources folder beside the executable, so they run one at a time.
  workers: 1,
  timeout: 120_000,
  reporter: "list",
  outputDir: "../build/e2e-results",
});
