// The checker's pass after a keystroke, in Chromium with the stand-in host: a title
// edit on a generated 500- and 1,000-node course on the Map, then the problems shown
// again. Prints the main thread's long tasks (over 50 ms) and its CPU time after the
// keystroke, and how soon a new problem shows after the edit that made it.
//
// CHECK_BENCH_UI=dirA,dirB compares built interfaces (e.g. a copy of an older
// build/ui) page after page in the same minutes; build/ui alone by default.
// CHECK_BENCH_RUNS sets the pages per interface and course (3), each typing 6 keystrokes.
import { existsSync, readFileSync } from 'node:fs';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium, type CDPSession, type Page } from 'playwright-core';
import { generateCourse } from '../tests/fixtures/courses';
import { serveBuild } from './serveBuild';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const uis = (process.env.CHECK_BENCH_UI ?? join(root, 'build/ui')).split(',').map((d) => resolve(d));
const runs = Number(process.env.CHECK_BENCH_RUNS ?? 3);
const KEYS = 6;
for (const dir of uis) if (!existsSync(join(dir, 'index.html'))) throw new Error(`no built interface in ${dir} (run make ui)`);

// The desktop scheme's policy, so a worker that runs here runs there.
const CSP = "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; connect-src 'self'";

const SIZES = [500, 1000];
const COURSES: Record<string, string> = {};
for (const n of SIZES) COURSES[`/bench/c${n}.mgf`] = JSON.stringify(generateCourse({ nodes: n, sections: Math.round(n / 60), seed: n }), null, 2);

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-renderer-backgrounding', '--disable-background-timer-throttling'],
});
const served = await Promise.all(uis.map((dir) => serveBuild(dir, { csp: CSP })));

interface Keystroke {
  /** Long tasks (ms) after the keystroke: its own redraw, then the checker's pass and its answer. */
  typing: number[];
  pass: number[];
  /** CPU time of the page's main thread over the whole window (the clock load does not stretch). */
  cpu: number;
}

// The pass runs 120 ms after the keystroke; the window leaves it time to finish even on a loaded machine.
const WINDOW_MS = 900;

async function openCourse(base: string, path: string): Promise<Page> {
  const page = await browser.newPage({ viewport: { width: 1440, height: 860 } });
  await page.addInitScript({ content: 'window.__name = (f) => f;' });
  await page.addInitScript((files) => {
    (window as any).__mireltoSeed = { files, openedFiles: [], prefs: { uiLang: 'en' } };
  }, COURSES);
  await page.goto(`${base}/index.html`);
  await page.waitForFunction(() => (window as any).__mireltoWorkbench && (window as any).__mirelto);
  await page.evaluate((p) => (window as any).__mirelto.secondLaunch([p]), path);
  await page.waitForFunction(() => document.querySelector('.react-flow__node-card') && (window as any).__mireltoWorkbench.documentStore.getState().diagnostics);
  // The Map's first drawing and the start-up work are over before typing.
  await page.waitForTimeout(1500);
  return page;
}

async function threadTime(cdp: CDPSession): Promise<number> {
  const { metrics } = (await cdp.send('Performance.getMetrics')) as { metrics: { name: string; value: number }[] };
  return (metrics.find((m) => m.name === 'ThreadTime')?.value ?? NaN) * 1000;
}

/** One keystroke in a title (its problems stay the same), and what the page's main thread did in the window after it. */
async function typeOne(page: Page, cdp: CDPSession, key: number): Promise<Keystroke> {
  const before = await threadTime(cdp);
  const seen = await page.evaluate(
    ([k, windowMs]) =>
      new Promise<Omit<Keystroke, 'cpu'>>((done) => {
        const wb = (window as any).__mireltoWorkbench;
        const long: { start: number; duration: number }[] = [];
        const observer = new PerformanceObserver((list) => {
          for (const e of list.getEntries()) long.push({ start: e.startTime, duration: e.duration });
        });
        observer.observe({ type: 'longtask' });
        const t0 = performance.now();
        wb.docOps.update((d: any) => {
          d.nodes[40 + k].title[0].text += 'x';
        }, `text:bench${k}`);
        setTimeout(() => {
          observer.disconnect();
          const within = (a: number, b: number) => long.filter((t) => t.start >= a && t.start < b).map((t) => t.duration);
          done({ typing: within(t0 - 1, t0 + 110), pass: within(t0 + 110, t0 + windowMs) });
        }, windowMs);
      }),
    [key, WINDOW_MS] as const,
  );
  return { ...seen, cpu: (await threadTime(cdp)) - before };
}

/** An edit that adds a problem (an edge to a missing node): how long until the problems shown have it. */
function breakOne(page: Page): Promise<number> {
  return page.evaluate(
    () =>
      new Promise<number>((done) => {
        const wb = (window as any).__mireltoWorkbench;
        const before = wb.documentStore.getState().diagnostics;
        const t0 = performance.now();
        const stop = wb.documentStore.subscribe((s: any) => {
          if (s.diagnostics === before || s.diagnostics.errors <= before.errors) return;
          stop();
          done(performance.now() - t0);
        });
        wb.docOps.update((d: any) => {
          d.edges.push({ from: d.nodes[0].id, to: 'sm99999' });
        }, 'bench:break');
      }),
  );
}

const results = new Map<string, Keystroke[]>();
const follows = new Map<string, number[]>();
try {
  for (let run = 0; run < runs; run++) {
    for (const n of SIZES) {
      for (const [i, { base }] of served.entries()) {
        const page = await openCourse(base, `/bench/c${n}.mgf`);
        const cdp = await page.context().newCDPSession(page);
        await cdp.send('Performance.enable');
        const list = results.get(`${i}:${n}`) ?? [];
        for (let k = 0; k < KEYS; k++) {
          list.push(await typeOne(page, cdp, k));
        }
        results.set(`${i}:${n}`, list);
        follows.set(`${i}:${n}`, [...(follows.get(`${i}:${n}`) ?? []), await breakOne(page)]);
        await page.close();
      }
    }
  }
} finally {
  await browser.close();
  for (const { server } of served) server.close();
}

console.log(`load average: ${readFileSync('/proc/loadavg', 'utf8').trim()}`);
for (const [i, dir] of uis.entries()) {
  for (const n of SIZES) {
    const list = results.get(`${i}:${n}`)!;
    const typing = list.flatMap((k) => k.typing);
    const pass = list.flatMap((k) => k.pass);
    const longest = (xs: number[]) => (xs.length ? Math.max(...xs).toFixed(0) : '0');
    console.log(
      `checker pass after a title keystroke, ${n} nodes${uis.length > 1 ? ` (${dir})` : ''}: ` +
        `main-thread tasks over 50 ms from the pass on ${pass.length} in ${list.length} keystrokes, longest ${longest(pass)} ms — bar: none; ` +
        `during the keystroke's own redraw before it ${typing.length}, longest ${longest(typing)} ms; ` +
        `page main thread's CPU time in the ${WINDOW_MS} ms after a keystroke ${median(list.map((k) => k.cpu)).toFixed(0)} ms (median, the redraw included); ` +
        `a new problem shows ${median(follows.get(`${i}:${n}`)!).toFixed(0)} ms after its edit (median; 120 ms of it the pause after typing)`,
    );
  }
}
