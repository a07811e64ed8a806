// Benchmarks of the front-end against a running local backend; `make bench` runs them.
import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    root: ".",
    include: ["bench/**/*.bench.ts"],
    environment: "jsdom",
    setupFiles: ["test/setup.ts"],
    testTimeout: 600_000,
  },
});
