// Browser tests: the built interface served on localhost with the stand-in
// host, driven in Debian's Chromium (never a downloaded browser).
import { defineConfig } from '@playwright/test';
import { freePort } from '../support/localServer';

// A port picked when the configuration loads; the server and the tests share it.
const port = Number(process.env.MIRELTO_UI_PORT) || (await freePort());
process.env.MIRELTO_UI_PORT = String(port);
// The local fake OpenRouter (tests/fake-openrouter.mjs); the page reaches it through serve.mjs.
const aiPort = Number(process.env.MIRELTO_FAKE_AI_PORT) || (await freePort());
process.env.MIRELTO_FAKE_AI_PORT = String(aiPort);

export default defineConfig({
  testDir: '.',
  testMatch: '**/*.spec.ts',
  outputDir: '../../test-results/playwright',
  workers: 2,
  fullyParallel: false,
  // On the shared 2-core CI machine a test may lose a race with its own page once; a retry is reported as flaky.
  retries: process.env.CI ? 1 : 0,
  timeout: 30_000,
  reporter: [['list']],
  use: {
    baseURL: `http://127.0.0.1:${port}`,
    headless: true,
    screenshot: 'only-on-failure',
    launchOptions: {
      executablePath: '/usr/bin/chromium',
      args: [
        '--no-sandbox',
        '--disable-gpu',
        '--disable-quic',
        '--no-first-run',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
      ],
    },
  },
  webServer: [
    {
      command: `node serve.mjs ${port}`,
      cwd: import.meta.dirname,
      url: `http://127.0.0.1:${port}/index.html`,
      reuseExistingServer: false,
      timeout: 30_000,
    },
    {
      command: `node ../fake-openrouter.mjs ${aiPort}`,
      cwd: import.meta.dirname,
      url: `http://127.0.0.1:${aiPort}/__health`,
      reuseExistingServer: false,
      timeout: 30_000,
    },
  ],
});
