import { defineConfig } from "vitest/config";

// Tests run in plain Node by default. A file that needs a DOM says so in its first line,
// `// @vitest-environment happy-dom`; building that environment for every file would cost more than
// most of the tests themselves. Files run in worker threads, each still with its own module graph.
export default defineConfig({
  test: {
    include: ["**/*.test.ts"],
    exclude: ["node_modules/**", "e2e/**"],
    environment: "node",
    pool: "threads",
  },
});
