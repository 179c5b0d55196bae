/// <reference types="vitest/config" />
import { defineConfig } from 'vite';

// Preact through esbuild's automatic JSX runtime (tsconfig's jsxImportSource); no extra plugin needed.
export default defineConfig({
  build: {
    outDir: process.env.LUMIVANE_UI_OUT ?? 'dist',
    emptyOutDir: true,
    // The executable embeds exactly what is here, so keep it to one script and one style sheet.
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}'],
    restoreMocks: true,
  },
});
