import { defineConfig } from "@playwright/test";

// Each scenario starts the built executable, which starts Debian's Chromium through a wrapper; the scenario drives
// that browser over the port the wrapper adds. No browser is downloaded.
export default defineConfig({
  testDir: ".",
  testMatch: "*.test.ts",
  // Each scenario runs its own copy of the executable on its own data folder, ports and practice tables, so several run
  // side by side; the tests within a scenario run in order. Most of a scenario's time is the practice tables' own
  // pace, so three share a machine of a few cores.
  workers: 3,
  timeout: 120_000,
  reporter: [["list"]],
  outputDir: "../build/e2e-results",
});
