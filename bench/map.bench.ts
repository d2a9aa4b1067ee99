// The Map in Chromium with the stand-in host: first render of generated 500- and
// 2,000-node courses, panning frame rate at 2,000, what a drag and a title
// keystroke redraw, and a 500-node layout in the worker with the main thread's
// long tasks. Prints each figure next to its bar.
import { spawn } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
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

// Marks this run's browser process, so its renderers' threads can be found in /proc.
const BROWSER_MARK = `--mirelto-map-bench=${process.pid}`;

/**
 * CPU time (ms) of every thread of this browser's renderers, by thread id: the clock the
 * machine's load does not stretch. The layout's and the checker's workers run on
 * "DedicatedWorker" threads.
 */
function rendererThreads(): Map<string, { name: string; main: boolean; ms: number }> {
  const parent = new Map<string, string>();
  const browsers: string[] = [];
  const renderers: string[] = [];
  for (const pid of readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      const cmd = readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      parent.set(pid, stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (cmd.includes(BROWSER_MARK)) browsers.push(pid);
      if (cmd.includes('--type=renderer')) renderers.push(pid);
    } catch {
      /* gone meanwhile */
    }
  }
  const ours = (pid: string) => {
    for (let p: string | undefined = pid, i = 0; p && i < 6; p = parent.get(p), i++) if (browsers.includes(p)) return true;
    return false;
  };
  const out = new Map<string, { name: string; main: boolean; ms: number }>();
  for (const pid of renderers.filter(ours)) {
    let tasks: string[] = [];
    try {
      tasks = readdirSync(`/proc/${pid}/task`);
    } catch {
      continue;
    }
    for (const tid of tasks) {
      try {
        const st = readFileSync(`/proc/${pid}/task/${tid}/stat`, 'utf8');
        const f = st.slice(st.lastIndexOf(')') + 2).split(' ');
        out.set(tid, { name: st.slice(st.indexOf('(') + 1, st.lastIndexOf(')')), main: tid === pid, ms: (Number(f[11]) + Number(f[12])) * 10 });
      } catch {
        /* gone meanwhile */
      }
    }
  }
  return out;
}

/**
 * CPU spent since `before`: each layout worker's, the pages' main threads, the thread
 * pool's (in a renderer it runs V8's concurrent compilers and GC helpers: a trace shows
 * them compiling the engine's code, Maglev mostly), and the other threads (compositor, IO).
 */
function cpuSince(before: ReturnType<typeof rendererThreads>) {
  const workers: number[] = [];
  let main = 0;
  let helpers = 0;
  let pool = 0;
  const byName: Record<string, number> = {};
  for (const [tid, t] of rendererThreads()) {
    const spent = t.ms - (before.get(tid)?.ms ?? 0);
    if (t.name.startsWith('DedicatedWorker')) {
      if (spent > 0) workers.push(spent);
    } else if (t.main) main += spent;
    else {
      helpers += spent;
      if (t.name.startsWith('ThreadPoolForeg')) pool += spent;
      if (spent > 0) byName[t.name] = (byName[t.name] ?? 0) + spent;
    }
  }
  if (process.env.MAP_BENCH_THREADS) console.log(JSON.stringify(byName));
  return { workers: workers.sort((a, b) => b - a), main, helpers, pool };
}

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const port = await freePort();
const server = spawn(process.execPath, [join(root, 'tests/e2e/serve.mjs'), String(port)], { stdio: 'ignore' });
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: [BROWSER_MARK, '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-renderer-backgrounding', '--disable-background-timer-throttling'],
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
// MAP_BENCH_ONLY=render,pan,layout runs some parts only (for quick comparisons); all by default.
const only = process.env.MAP_BENCH_ONLY?.split(',');
const part = (name: string) => !only || only.includes(name);
try {
  for (const [n, bar] of part('render')
    ? ([
        [500, 1000],
        [2000, 2500],
      ] as const)
    : []) {
    const times: number[] = [];
    for (let run = 0; run < 3; run++) {
      const page = await freshPage();
      times.push(await firstRender(page, `/bench/c${n}.mgf`));
      await page.close();
    }
    lines.push(`map first render, ${n} nodes: median ${median(times).toFixed(0)} ms (runs ${times.map((t) => t.toFixed(0)).join(', ')}) — bar ${bar} ms`);
  }

  // Panning at 2,000 nodes: a scripted drag across the pane, frames counted by requestAnimationFrame.
  if (part('pan')) {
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

  // Layout of 500 nodes in the worker, with the main thread's long tasks during it, and
  // where the time goes: the engine's start, each section, writing and drawing, the fit.
  if (part('layout')) {
    type Run = {
      ms: number;
      afterMeasured: number;
      total: number;
      startAfterOpen: number;
      engineReady: number | null;
      sections: number[];
      apply: number;
      drawn: number | null;
      longest: number;
      longestAll: number;
      longCount: number;
      longDrawing: number;
      longComputing: number;
      longApplying: number;
      cpu: ReturnType<typeof cpuSince>;
    };
    const runs: Run[] = [];
    for (let run = 0; run < 5; run++) {
      const page = await freshPage();
      await page.evaluate(() => {
        const w = window as any;
        w.__long = [];
        new PerformanceObserver((list) => {
          for (const e of list.getEntries()) w.__long.push({ start: e.startTime, duration: e.duration });
        }).observe({ type: 'longtask', buffered: true });
        w.__openAt = performance.now();
      });
      const cpuBefore = rendererThreads();
      await firstRender(page, '/bench/u500.mgf');
      await page.waitForFunction(() => performance.getEntriesByName('mirelto-layout-written').length > 0, null, { timeout: 120000 });
      const cpu = cpuSince(cpuBefore);
      // The fit starts 80 ms after the write and moves for 300 ms.
      await page.waitForTimeout(900);
      runs.push({
        cpu,
        ...(await page.evaluate(() => {
          const at = (name: string) => performance.getEntriesByName(name)[0]?.startTime ?? null;
          const open = (window as any).__openAt as number;
          // The Map takes the request (and starts the engine) before the nodes are measured.
          const start = at('mirelto-layout-requested') ?? at('mirelto-layout-start')!;
          const measured = at('mirelto-layout-start')!;
          const result = at('mirelto-layout-result')!;
          const written = at('mirelto-layout-written')!;
          const drawn = at('mirelto-layout-drawn');
          const fit = at('mirelto-layout-fit') ?? written + 80;
          const ready = at('mirelto-layout-engine-ready');
          const long = (window as any).__long as { start: number; duration: number }[];
          const within = (a: number, b: number) => long.filter((t) => t.start + t.duration > a && t.start < b);
          const during = within(start, result);
          const whole = within(start, fit + 400);
          const longestIn = (a: number, b: number) => Math.max(0, ...within(a, b).map((t) => t.duration));
          return {
            ms: result - start,
            afterMeasured: result - measured,
            total: written - open,
            startAfterOpen: start - open,
            engineReady: ready === null ? null : ready - open,
            sections: performance.getEntriesByName('mirelto-layout-section').map((e) => e.duration),
            apply: written - result,
            drawn: drawn === null ? null : drawn - written,
            longest: Math.max(0, ...during.map((t) => t.duration)),
            longestAll: Math.max(0, ...whole.map((t) => t.duration)),
            longCount: whole.filter((t) => t.duration > 50).length,
            // Where the long tasks fall: the Map finishing its first drawing, the engine computing, writing and the fit.
            longDrawing: longestIn(start, measured),
            longComputing: longestIn(measured, result),
            longApplying: longestIn(result, fit + 400),
          };
        })),
      });
      await page.close();
    }
    const f = (x: number | null) => (x === null ? 'n/a' : x.toFixed(0));
    const med = (pick: (r: Run) => number | null) => {
      const xs = runs.map(pick).filter((x): x is number => x !== null);
      return xs.length ? median(xs) : null;
    };
    lines.push(
      `map layout of 500 nodes in the worker (request taken → positions): median ${f(med((r) => r.ms))} ms (runs ${runs.map((r) => f(r.ms)).join(', ')}) — bar 1500 ms; ` +
        `longest main-thread task during it ${f(Math.max(...runs.map((r) => r.longest)))} ms — bar 50 ms`,
    );
    lines.push(
      `map layout split (medians): opened → request taken ${f(med((r) => r.startAfterOpen))} ms, nodes measured → positions ${f(med((r) => r.afterMeasured))} ms, engine loaded ${f(med((r) => r.engineReady))} ms after open; ` +
        `sections in the workers ${runs[Math.floor(runs.length / 2)].sections.map((x) => x.toFixed(0)).join(' / ')} ms (middle run); ` +
        `write ${f(med((r) => r.apply))} ms, drawn ${f(med((r) => r.drawn))} ms after; opened → laid out ${f(med((r) => r.total))} ms`,
    );
    lines.push(
      `map layout CPU time from open to laid out (medians, the figure load does not stretch): busiest worker (the layout's) ${f(med((r) => r.cpu.workers[0] ?? 0))} ms, ` +
        `all workers (the layout's and the checker's) ${f(med((r) => r.cpu.workers.reduce((a, b) => a + b, 0)))} ms (${runs.map((r) => r.cpu.workers.length).join(', ')} workers), ` +
        `page main thread ${f(med((r) => r.cpu.main))} ms, other renderer threads ${f(med((r) => r.cpu.helpers))} ms (of which the thread pool: V8's compilers and GC ${f(med((r) => r.cpu.pool))} ms)`,
    );
    lines.push(
      `map layout, main thread from its start to the end of the fit: longest task ${f(Math.max(...runs.map((r) => r.longestAll)))} ms, ` +
        `tasks over 50 ms per run ${runs.map((r) => r.longCount).join(', ')}; longest while the Map finishes drawing ${f(Math.max(...runs.map((r) => r.longDrawing)))} ms, ` +
        `while the engine computes ${f(Math.max(...runs.map((r) => r.longComputing)))} ms, while the positions are written, drawn and fitted ${f(Math.max(...runs.map((r) => r.longApplying)))} ms`,
    );
  }
} finally {
  await browser.close();
  server.kill();
}
console.log(`load average: ${(await import('node:fs')).readFileSync('/proc/loadavg', 'utf8').trim()}`);
for (const l of lines) console.log(l);
