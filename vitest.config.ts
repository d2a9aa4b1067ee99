import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    globals: true,
    include: ['{course,checker,workbench,preview,player,agent,tools}/**/*.test.{ts,tsx}', 'tests/*.test.ts'],
    environment: 'node',
    globalSetup: ['tests/vitest-global-setup.ts'],
    setupFiles: ['tests/vitest-setup.ts'],
    testTimeout: 20000,
  },
});
