// Preview bars: "Apply changes" of a 500-node course to the player's welcome screen
// in the real interface (Chromium, stand-in host; the frame document is stored and
// served by the test server as the desktop host does), and the interface's own time for
// judging one score question against the local fake OpenRouter, server time excluded.
import { spawn, type ChildProcess } from 'node:child_process';
import { createServer } from 'node:net';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { generateCourse } from '../tests/fixtures/courses';
import { startFakeOpenRouter } from '../tests/fakeOpenRouter';
import { installHost } from '../workbench/host/host';
import { createStandInHost } from '../workbench/host/standInHost';
import { defaultPrefs, prefsStore } from '../workbench/prefs/prefsStore';
import { previewOps } from '../preview/previewStore';
import { relayPlayerRequest } from '../preview/relay';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const probe = createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const a = probe.address();
      const port = typeof a === 'object' && a ? a.port : 0;
      probe.close(() => resolve(port));
    });
  });
}

async function startUiServer(port: number, aiPort: number): Promise<ChildProcess> {
  const child = spawn(process.execPath, [join(root, 'tests/e2e/serve.mjs'), String(port)], {
    env: { ...process.env, MIRELTO_FAKE_AI_PORT: String(aiPort) },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  await new Promise<void>((resolve, reject) => {
    child.stdout!.on('data', (d: Buffer) => /serving/.test(d.toString()) && resolve());
    child.once('exit', (code) => reject(new Error(`the interface server ended (${code})`)));
  });
  return child;
}

async function applyChanges(aiPort: number): Promise<void> {
  const port = await freePort();
  const server = await startUiServer(port, aiPort);
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu'] });
  try {
    const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
    const course = generateCourse({ nodes: 500, sections: 10 });
    await page.addInitScript(
      ([files]) => {
        (window as any).__mireltoSeed = { files, openedFiles: Object.keys(files), prefs: { uiLang: 'en' }, key: 'sk-or-bench', aiForward: '/__openrouter/' };
      },
      [{ '/bench/generated.mgf': JSON.stringify(course) }] as const,
    );
    await page.goto(`http://127.0.0.1:${port}/index.html`);
    await page.waitForFunction(() => (window as any).__mireltoWorkbench?.documentStore.getState().course != null);
    await page.evaluate(() => {
      (window as any).__benchWelcome = [];
      // The bridge reports the player's first screen once the player has drawn it
      // (the player renders while its script runs, before the document is parsed).
      window.addEventListener('message', (e) => {
        const frame = document.querySelector('iframe.pv-frame') as HTMLIFrameElement | null;
        if (frame && e.source === frame.contentWindow && e.data && e.data.mirelto === 'screen' && e.data.cover === true) {
          (window as any).__benchWelcome.push(performance.timeOrigin + performance.now());
        }
      });
      (window as any).__mireltoWorkbench.docOps.setTab('preview');
    });
    await page.waitForFunction(() => (window as any).__benchWelcome.length > 0, null, { timeout: 30000 });
    const times: number[] = [];
    for (let run = 0; run < 12; run++) {
      const before = await page.evaluate(() => (window as any).__benchWelcome.length);
      await page.evaluate((n) => {
        const w = (window as any).__mireltoWorkbench;
        const c = structuredClone(w.documentStore.getState().course);
        c.nodes[0].title = [{ lang: 'en', text: 'Renamed ' + n }];
        w.docOps.replace(c, 'rename');
      }, run);
      await page.waitForSelector('.pv-apply');
      const clicked = await page.evaluate(() => {
        const at = performance.timeOrigin + performance.now();
        (document.querySelector('.pv-apply') as HTMLButtonElement).click();
        return at;
      });
      await page.waitForFunction((n) => (window as any).__benchWelcome.length > n, before, { timeout: 30000 });
      const shown = await page.evaluate(() => (window as any).__benchWelcome.at(-1));
      if (run > 1) times.push(shown - clicked);
    }
    const m = median(times);
    console.log(`preview "Apply changes" of a 500-node course to the welcome screen: median ${m.toFixed(1)} ms over ${times.length} runs (bar 300 ms) ${m <= 300 ? 'ok' : 'OVER'}`);
  } finally {
    await browser.close();
    server.kill('SIGTERM');
  }
}

async function judging(base: string): Promise<void> {
  installHost(createStandInHost({ key: 'sk-or-bench', aiForward: base }));
  prefsStore.setState({ ...defaultPrefs(), loaded: true, hasKey: true });
  const course = {
    info: { 'source-language': 'en' },
    nodes: [
      {
        id: 's1',
        type: 'score',
        content: {
          state: { task: 'Describe a course.', answer: '{{STORAGE: f1.text}}' },
          items: [{ key: 'clarity', instructions: 'How clear?', criteria: ['vague', 'partly', 'clear'], points: [0, 50, 100] }],
        },
      },
    ],
    edges: [],
  };
  const state = { lang: 'en', currentId: 's1', history: ['f1'], vars: { 'f1.text': 'A course on triage for nurses.' } };
  const body = JSON.stringify({ messages: [{ role: 'user', content: '#mirelto:s1' }] });
  const own: number[] = [];
  for (let run = 0; run < 60; run++) {
    previewOps.reset();
    const started = performance.now();
    const answer = await relayPlayerRequest(course, state, body);
    const total = performance.now() - started;
    if (answer.status !== 200) throw new Error('the judgement failed: ' + JSON.stringify(answer.json));
    const server = (await import('../preview/previewStore')).previewStore.getState().calls[0].ms;
    if (run >= 10) own.push(total - server);
  }
  const m = median(own);
  console.log(`judging one score question, interface time without the server round trip: median ${m.toFixed(2)} ms over ${own.length} runs (bar 20 ms) ${m <= 20 ? 'ok' : 'OVER'}`);
}

async function main(): Promise<void> {
  const fake = await startFakeOpenRouter();
  try {
    await judging(fake.base);
    await applyChanges(Number(new URL(fake.base).port));
  } finally {
    await fake.stop();
  }
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
