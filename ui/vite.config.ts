// The front-end build (served from the root of the app origin, scripts carrying debug identifiers) and its test settings.
import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { sentryVitePlugin } from "@sentry/vite-plugin";
import { readFileSync } from "node:fs";

// The local backend writes its anon key there; an explicit VITE_BACKEND_ANON_KEY wins.
function localBackendAnonKey(): string | undefined {
  try {
    const text = readFileSync(new URL("../.local/backend.env", import.meta.url), "utf8");
    return /^BACKEND_ANON_KEY=(.*)$/m.exec(text)?.[1]?.trim() || undefined;
  } catch {
    return undefined;
  }
}
const anonKey = process.env.VITE_BACKEND_ANON_KEY || localBackendAnonKey();
if (anonKey) process.env.VITE_BACKEND_ANON_KEY = anonKey;

// Only the build-time step: every script gets its debug identifier (reports name the file they
// came from). Nothing is uploaded, no release is created and no telemetry is sent.
const debugIds = sentryVitePlugin({
  telemetry: false,
  sourcemaps: { disable: "disable-upload", delete: true },
  release: { inject: false, create: false, finalize: false },
});

export default defineConfig({
  plugins: [react(), tailwindcss(), debugIds],
  base: "/",
  build: {
    outDir: "../build/ui",
    emptyOutDir: true,
    target: "es2022",
  },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.ts", "src/**/*.test.tsx", "test/**/*.test.ts"],
    setupFiles: ["test/setup.ts"],
    testTimeout: 20000,
  },
});
