// The Map's first automatic layout of a 500-node course in the real window (WebKitGTK,
// the engine in its Web Worker loaded from the custom scheme): from the request to the
// positions, when the engine had loaded, and the main thread's stalls, read as the gaps
// between animation frames (WebKit has no long-task timing). Runs inside
// scripts/with-test-session.sh (see map-window.bench.sh); the page is reached through
// WebKit's remote inspector, as the real-window smoke steps do.
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { generateCourse } from '../tests/fixtures/courses';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
// The real-window smoke steps' helpers (plain JavaScript modules).
type Waiter = <T>(fn: () => T | Promise<T>, options?: { timeout?: number; interval?: number; what?: string }) => Promise<T>;
const smokeLib = join(root, 'tests/e2e/smoke/lib');
const { freePort } = (await import(join(smokeLib, 'freePort.mjs'))) as { freePort: () => Promise<number> };
const { inspectPage } = (await import(join(smokeLib, 'inspector.mjs'))) as {
  inspectPage: (app: { waitFor: Waiter }, port: number) => Promise<{ evaluate: (expression: string) => Promise<unknown>; close: () => void }>;
};
const bin = process.env.MIRELTO_BIN ?? join(root, 'build/host/mirelto-graph-editor');
if (!existsSync(bin)) {
  console.log(`map window: no editor binary at ${bin} (run make host)`);
  process.exit(1);
}
const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));
async function waitFor<T>(fn: () => T | Promise<T>, { timeout = 15000, interval = 100, what = 'a condition' } = {}): Promise<T> {
  const end = Date.now() + timeout;
  for (;;) {
    try {
      const v = await fn();
      if (v) return v;
    } catch {
      /* not yet */
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(interval);
  }
}

const dir = mkdtempSync(join(tmpdir(), 'mirelto-bench-window-'));
const small = join(dir, 'small.mgf');
const big = join(dir, 'u500.mgf');
writeFileSync(small, JSON.stringify(generateCourse({ nodes: 2, seed: 2 }), null, 2));
writeFileSync(big, JSON.stringify(generateCourse({ nodes: 500, sections: 8, positioned: false, seed: 5 }), null, 2));

interface Run {
  ms: number;
  engine: number | null;
  longestDuring: number;
  longestAfter: number;
}
const runs: Run[] = [];
let editor: ChildProcess | null = null;
function stop(): void {
  if (editor?.pid) {
    try {
      process.kill(-editor.pid, 'SIGKILL');
    } catch {
      /* gone */
    }
  }
  editor = null;
}
try {
  for (let run = 0; run < 3; run++) {
    const port = await freePort();
    const env = { ...process.env, MIRELTO_DEVTOOLS: '1', WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${port}`, XDG_STATE_HOME: join(dir, `state-${run}`) };
    editor = spawn(bin, [small], { cwd: dir, env, stdio: 'ignore', detached: true });
    const page = await inspectPage({ waitFor }, port);
    // Opened: now record the frames, then hand the big course to the window as a second launch would.
    await waitFor(() => page.evaluate(`document.querySelector('.react-flow__node-card, .react-flow__node-diamond') !== null`), { what: 'the small course on the Map', timeout: 30000 });
    await page.evaluate(`(() => { window.__gaps = []; let last = performance.now(); const f = () => { const now = performance.now(); if (now - last > 50) window.__gaps.push([last, now - last]); last = now; requestAnimationFrame(f); }; requestAnimationFrame(f); return true; })()`);
    spawn(bin, [big], { cwd: dir, env, stdio: 'ignore' });
    await waitFor(() => page.evaluate(`performance.getEntriesByName('mirelto-layout-written').length > 0`), { what: 'the layout', timeout: 120000, interval: 100 });
    await sleep(1500);
    const out = (await page.evaluate(
      `(() => { const at = (n) => performance.getEntriesByName(n).at(-1)?.startTime ?? null; return { req: at('mirelto-layout-requested'), res: at('mirelto-layout-result'), ready: at('mirelto-layout-engine-ready'), fit: at('mirelto-layout-fit'), gaps: window.__gaps }; })()`,
    )) as { req: number; res: number; ready: number | null; fit: number | null; gaps: [number, number][] };
    page.close();
    stop();
    const longest = (a: number, b: number) => Math.max(0, ...out.gaps.filter(([s, d]) => s + d > a && s < b).map(([, d]) => d));
    runs.push({
      ms: out.res - out.req,
      engine: out.ready === null ? null : out.ready - out.req,
      longestDuring: longest(out.req, out.res),
      longestAfter: longest(out.res, (out.fit ?? out.res) + 400),
    });
  }
} finally {
  stop();
  rmSync(dir, { recursive: true, force: true });
}
const med = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const f = (x: number) => x.toFixed(0);
console.log(`load average: ${(await import('node:fs')).readFileSync('/proc/loadavg', 'utf8').trim()}`);
console.log(
  `map layout of 500 nodes in the real window (request → positions): median ${f(med(runs.map((r) => r.ms)))} ms (runs ${runs.map((r) => f(r.ms)).join(', ')}); ` +
    `engine loaded ${runs.map((r) => (r.engine === null ? 'n/a' : f(r.engine))).join(', ')} ms after the request`,
);
console.log(
  `map layout in the real window, longest frame gap on the main thread: during the layout ${runs.map((r) => f(r.longestDuring)).join(', ')} ms, ` +
    `while the positions are written, drawn and fitted ${runs.map((r) => f(r.longestAfter)).join(', ')} ms (the frame-gap bar is 50 ms)`,
);
