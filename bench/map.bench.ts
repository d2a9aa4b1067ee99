// The Map in Chromium with the stand-in host: first render of generated 500- and
// 2,000-node courses, panning frame rate at 2,000, what a drag and a title
// keystroke redraw, and a 500-node layout in the worker with the main thread's
// long tasks. Prints each figure next to its bar.
import { spawn } from 'node:child_process';
import { createServer } from 'node:net';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium, type Page } from 'playwright-core';
import { generateCourse } from '../tests/fixtures/courses';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');

function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const probe = createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const a = probe.address();
      probe.close(() => resolve(typeof a === 'object' && a ? a.port : 0));
    });
  });
}

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const port = await freePort();
const server = spawn(process.execPath, [join(root, 'tests/e2e/serve.mjs'), String(port)], { stdio: 'ignore' });
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-renderer-backgrounding', '--disable-background-timer-throttling'],
});

async function waitServer() {
  for (let i = 0; i < 100; i++) {
    try {
      const r = await fetch(`http://127.0.0.1:${port}/index.html`);
      if (r.ok) return;
    } catch {
      /* not yet */
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error('the test server did not start');
}

const files: Record<string, string> = {};
for (const n of [500, 2000]) {
  files[`/bench/c${n}.mgf`] = JSON.stringify(generateCourse({ nodes: n, sections: Math.round(n / 60), seed: n }), null, 2);
}
files['/bench/u500.mgf'] = JSON.stringify(generateCourse({ nodes: 500, sections: 8, positioned: false, seed: 5 }), null, 2);

async function freshPage(): Promise<Page> {
  const page = await browser.newPage({ viewport: { width: 1440, height: 860 } });
  // tsx names inner functions through a helper the page does not have.
  await page.addInitScript({ content: 'window.__name = (f) => f;' });
  await page.addInitScript((seed) => {
    (window as any).__mireltoSeed = { files: seed, openedFiles: [], prefs: { uiLang: 'en' } };
  }, files);
  await page.goto(`http://127.0.0.1:${port}/index.html`);
  await page.waitForFunction(() => (window as any).__mireltoWorkbench && (window as any).__mireltoCanvas);
  return page;
}

/** From the open request to the first frame painted with the cards on screen. */
async function firstRender(page: Page, path: string): Promise<number> {
  return page.evaluate(
    (p) =>
      new Promise<number>((resolve) => {
        const t0 = performance.now();
        (window as any).__mirelto.secondLaunch([p]);
        const poll = () => {
          if (document.querySelector('.react-flow__node-card, .react-flow__node-diamond')) {
            requestAnimationFrame(() => requestAnimationFrame(() => resolve(performance.now() - t0)));
          } else requestAnimationFrame(poll);
        };
        poll();
      }),
    path,
  );
}

await waitServer();
const lines: string[] = [];
try {
  for (const [n, bar] of [
    [500, 1000],
    [2000, 2500],
  ] as const) {
    const times: number[] = [];
    for (let run = 0; run < 3; run++) {
      const page = await freshPage();
      times.push(await firstRender(page, `/bench/c${n}.mgf`));
      await page.close();
    }
    lines.push(`map first render, ${n} nodes: median ${median(times).toFixed(0)} ms (runs ${times.map((t) => t.toFixed(0)).join(', ')}) — bar ${bar} ms`);
  }

  // Panning at 2,000 nodes: a scripted drag across the pane, frames counted by requestAnimationFrame.
  {
    const page = await freshPage();
    await firstRender(page, '/bench/c2000.mgf');
    await page.waitForTimeout(800);
    const pane = (await page.locator('.react-flow__pane').boundingBox())!;
    const fpsRuns: number[] = [];
    for (let run = 0; run < 3; run++) {
      await page.evaluate(() => {
        const w = window as any;
        w.__frames = 0;
        w.__counting = true;
        const tick = () => {
          if (!w.__counting) return;
          w.__frames++;
          requestAnimationFrame(tick);
        };
        requestAnimationFrame(tick);
        w.__t0 = performance.now();
      });
      const x = pane.x + pane.width / 2;
      const y = pane.y + pane.height / 2;
      await page.mouse.move(x, y);
      await page.mouse.down();
      for (let i = 0; i < 90; i++) await page.mouse.move(x + Math.sin(i / 9) * 400, y + Math.cos(i / 13) * 200);
      await page.mouse.up();
      fpsRuns.push(await page.evaluate(() => {
        const w = window as any;
        w.__counting = false;
        return (w.__frames * 1000) / (performance.now() - w.__t0);
      }));
    }
    const drawn = await page.locator('.react-flow__node').count();
    lines.push(`map panning, 2,000 nodes: median ${median(fpsRuns).toFixed(1)} fps (runs ${fpsRuns.map((f) => f.toFixed(1)).join(', ')}; ${drawn} items drawn) — bar 50 fps`);

    // A drag of one node: which drawings ran.
    const counts = () => page.evaluate(() => ({ ...(window as any).__mireltoCanvas.renderCounts }));
    const card = page.locator('.react-flow__node-card').nth(3);
    const box = (await card.boundingBox())!;
    await page.evaluate(() => (window as any).__mireltoCanvas.resetRenderCounts());
    await page.mouse.move(box.x + 40, box.y + 12);
    await page.mouse.down();
    for (let i = 1; i <= 20; i++) await page.mouse.move(box.x + 40 + i * 6, box.y + 12 + i * 3);
    await page.mouse.up();
    await page.waitForTimeout(400);
    const drag = await counts();
    lines.push(`map drag of one node (20 moves, then written): renders card ${drag.card}, diamond ${drag.diamond}, edge ${drag.flow}, frame ${drag.frame} — only what moved`);

    // One keystroke in a node's title (then the checker's pass 120 ms later).
    const id = await card.getAttribute('data-id');
    await page.evaluate(() => (window as any).__mireltoCanvas.resetRenderCounts());
    const keystroke = await page.evaluate((nodeId) => {
      const wb = (window as any).__mireltoWorkbench;
      const t0 = performance.now();
      wb.docOps.update((d: any) => {
        const n = d.nodes.find((x: any) => x.id === nodeId);
        n.title[0].text += 'x';
      }, `text:${nodeId}.title:en`);
      return new Promise<number>((resolve) => requestAnimationFrame(() => resolve(performance.now() - t0)));
    }, id);
    await page.waitForTimeout(500);
    const key = await counts();
    lines.push(
      `map title keystroke on ${id}: store + redraw to the next frame ${keystroke.toFixed(1)} ms; renders card ${key.card}, diamond ${key.diamond}, edge ${key.flow}, frame ${key.frame} (after the checker's pass too) — bar: that card only`,
    );
    await page.close();
  }

  // Layout of 500 nodes in the worker, with the main thread's long tasks during it.
  {
    const times: number[] = [];
    const worst: number[] = [];
    for (let run = 0; run < 3; run++) {
      const page = await freshPage();
      await page.evaluate(() => {
        const w = window as any;
        w.__long = [];
        new PerformanceObserver((list) => {
          for (const e of list.getEntries()) w.__long.push({ start: e.startTime, duration: e.duration });
        }).observe({ type: 'longtask', buffered: true });
      });
      await firstRender(page, '/bench/u500.mgf');
      await page.waitForFunction(() => performance.getEntriesByName('mirelto-layout-written').length > 0, null, { timeout: 60000 });
      const r = await page.evaluate(() => {
        const start = performance.getEntriesByName('mirelto-layout-start')[0].startTime;
        const result = performance.getEntriesByName('mirelto-layout-result')[0].startTime;
        const during = (window as any).__long.filter((t: any) => t.start >= start && t.start < result);
        return { ms: result - start, longest: Math.max(0, ...during.map((t: any) => t.duration)), count: during.length };
      });
      times.push(r.ms);
      worst.push(r.longest);
      await page.close();
    }
    lines.push(
      `map layout of 500 nodes in the worker: median ${median(times).toFixed(0)} ms (runs ${times.map((t) => t.toFixed(0)).join(', ')}) — bar 1500 ms; ` +
        `longest main-thread task during it ${Math.max(...worst).toFixed(0)} ms — bar 50 ms`,
    );
  }
} finally {
  await browser.close();
  server.kill();
}
console.log(`load average: ${(await import('node:fs')).readFileSync('/proc/loadavg', 'utf8').trim()}`);
for (const l of lines) console.log(l);
