import { defineConfig } from "vitest/config";

// Tests run in Node; one that needs a document begins with "// @vitest-environment happy-dom".
export default defineConfig({
  test: {
    include: ["{web,scripts,practice,tools}/**/*.test.{ts,tsx}"],
    testTimeout: 30_000,
  },
});
