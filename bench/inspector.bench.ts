// Inspector bars in Chromium with the stand-in host, on a generated 1,000-node course
// with the Map open: one keystroke in a node's title (store update and every
// re-render it causes, inspector and canvas) and opening the inspector on a node.
import { chromium } from 'playwright-core';
import { spawn } from 'node:child_process';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { freePort } from '../tests/support/localServer';
import { chainCourse } from './courses';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const BENCH_INFO = {
  'course-id': '9d1f0c8e-5b7a-4e51-8a0c-2f6d4b3e1a77',
  title: [{ lang: 'pt', text: 'Bench' }, { lang: 'en', text: 'Bench' }],
  author: 'Bench',
  version: '1.0.0',
  date: '2026-01-01',
};
const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function main(): Promise<void> {
  const port = await freePort();
  const server = spawn(process.execPath, [join(root, 'tests/e2e/serve.mjs'), String(port)], { stdio: 'ignore' });
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu'] });
  try {
    const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
    page.on('crash', () => console.error('the page crashed'));
    page.on('pageerror', (e) => console.error('page error:', e.message));
    const text = JSON.stringify(chainCourse(1000, BENCH_INFO));
    await page.addInitScript((course) => {
      (window as any).__mireltoSeed = { files: { '/bench/big.mgf': course }, openedFiles: ['/bench/big.mgf'], prefs: { uiLang: 'en' } };
    }, text);
    for (let tries = 0; ; tries++) {
      try {
        await page.goto(`http://127.0.0.1:${port}/index.html`);
        break;
      } catch (e) {
        if (tries > 50) throw e;
        await new Promise((r) => setTimeout(r, 200));
      }
    }
    await page.waitForFunction(() => (window as any).__mireltoWorkbench?.documentStore.getState().course?.nodes?.length === 1000, null, { timeout: 60_000 });
    await page.evaluate(() => {
      const wb = (window as any).__mireltoWorkbench;
      wb.docOps.setTab('canvas');
      wb.uiStore.setState({ inspector: true });
    });
    await page.waitForSelector('[aria-label="Inspector"]');
    const hasMap = await page.evaluate(() => !document.querySelector('[data-placeholder="canvas"]'));

    // Opening, committed to the page: from the course information to a node, and from one node to another.
    const measureOpen = (id: string, from: string | null) =>
      page.evaluate(
        ([nodeId, previous]) =>
          new Promise<number>((resolve) => {
            const wb = (window as any).__mireltoWorkbench;
            wb.docOps.select({ nodes: previous ? [previous] : [], edge: null });
            requestAnimationFrame(() =>
              setTimeout(() => {
                const t0 = performance.now();
                const observer = new MutationObserver(() => {
                  if (document.querySelector(`.insp-node[data-node="${nodeId}"]`)) {
                    observer.disconnect();
                    resolve(performance.now() - t0);
                  }
                });
                observer.observe(document.body, { childList: true, subtree: true });
                wb.docOps.select({ nodes: [nodeId], edge: null });
              }, 50),
            );
          }),
        [id, from] as const,
      );
    const fromInfo: number[] = [];
    const fromNode: number[] = [];
    for (let k = 0; k < 20; k++) {
      fromInfo.push(await measureOpen(`sm${10 * (k + 1)}`, null));
      fromNode.push(await measureOpen(`q${10 * k + 4}`, `sm${10 * (k + 1)}`));
    }
    const opens = fromNode;

    // The functions run in the page are written without named inner functions: the
    // TypeScript runner would add a naming helper the page does not have.
    // Keystrokes: each one is an input event in the title; React renders it before the event returns.
    await page.evaluate(() => (window as any).__mireltoWorkbench.docOps.select({ nodes: ['sm500'], edge: null }));
    await page.waitForSelector('.insp-node[data-node="sm500"]');
    const keys: number[] = [];
    for (let k = 0; k < 50; k++) {
      keys.push(
        await page.evaluate(
          (n) =>
            new Promise<number>((resolve) => {
              const input = document.querySelector('input[aria-label="Title (pt)"]') as HTMLInputElement;
              const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
              requestAnimationFrame(() => {
                const t0 = performance.now();
                setter.call(input, input.value + String.fromCharCode(97 + (n % 26)));
                input.dispatchEvent(new Event('input', { bubbles: true }));
                resolve(performance.now() - t0);
              });
            }),
          k,
        ),
      );
    }
    const typed = await page.evaluate(() => (window as any).__mireltoWorkbench.documentStore.getState().course.nodes[499].title[0].text as string);
    if (!typed.endsWith('uvwxyzabcdefghijklmnopqrstuvwx')) throw new Error('the keystrokes did not reach the course: ' + typed);

    // The same change made through the store with the inspector hidden: what the rest
    // of the window (the Map) costs per keystroke on its own.
    await page.evaluate(() => (window as any).__mireltoWorkbench.uiStore.setState({ inspector: false }));
    await page.waitForSelector('[aria-label="Inspector"]', { state: 'detached' });
    const storeOnly: number[] = [];
    for (let k = 0; k < 50; k++) {
      storeOnly.push(
        await page.evaluate(
          () =>
            new Promise<number>((resolve) => {
              requestAnimationFrame(() => {
                const wb = (window as any).__mireltoWorkbench;
                const t0 = performance.now();
                wb.docOps.apply((d: any) => {
                  d.nodes[499].title[0].text += 'y';
                }, 'text:node:sm500/title:pt');
                // React renders store changes in a microtask queued during the change; this one runs after it.
                queueMicrotask(() => resolve(performance.now() - t0));
              });
            }),
        ),
      );
    }

    const map = hasMap ? 'with the Map open' : 'Map view not built in yet';
    const km = median(keys);
    const om = median(opens);
    console.log(`inspector, 1,000-node course (${map}):`);
    console.log(`  keystroke in a title (store update + re-render): median ${km.toFixed(2)} ms, worst ${Math.max(...keys).toFixed(2)} ms over ${keys.length} (bar 16 ms) ${km <= 16 ? 'ok' : 'OVER'}`);
    console.log(`  opening the inspector on a node from another node: median ${om.toFixed(2)} ms, worst ${Math.max(...opens).toFixed(2)} ms over ${opens.length} (bar 50 ms) ${om <= 50 ? 'ok' : 'OVER'}`);
    const sm = median(storeOnly);
    console.log(`  the same change with the inspector hidden (store + the rest of the window): median ${sm.toFixed(2)} ms, worst ${Math.max(...storeOnly).toFixed(2)} ms over ${storeOnly.length}`);
    const im = median(fromInfo);
    console.log(`  opening it on a node from the course information: median ${im.toFixed(2)} ms, worst ${Math.max(...fromInfo).toFixed(2)} ms over ${fromInfo.length} (bar 50 ms) ${im <= 50 ? 'ok' : 'OVER'}`);
  } finally {
    await browser.close();
    server.kill();
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
