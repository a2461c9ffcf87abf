import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

// The operator page is built by Vite; the output page's classic script by scripts/build-output.mjs.
// VANTOR_PAGES_OUT lets several build folders share one source tree.
export default defineConfig({
  plugins: [react()],
  // The program's version, shown in the About box; the build passes it in.
  define: { __VANTOR_VERSION__: JSON.stringify(process.env.VANTOR_VERSION ?? "1.11.0") },
  build: {
    outDir: process.env.VANTOR_PAGES_OUT ?? "dist",
    emptyOutDir: true,
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
  },
  server: { port: 1420, strictPort: true },
  test: {
    environment: "jsdom",
    globals: true,
    include: ["src/**/*.test.{ts,tsx}", "tests/**/*.test.{ts,tsx}"],
    setupFiles: ["tests/setup.ts"],
  },
});
