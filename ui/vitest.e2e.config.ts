import { defineConfig } from 'vitest/config';

// Browser tests: headless Chromium against `lumivane --serve` on a throwaway profile. scripts/e2e-browser
// starts the server and passes its address; the files run one after another against that one server.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['e2e/**/*.e2e.ts'],
    fileParallelism: false,
    testTimeout: 60_000,
    hookTimeout: 60_000,
  },
});
