// Runs the real editor under the test session and plays each step module in
// tests/e2e/smoke/ in name order; any broken link fails the run.
import { spawn, execFile, execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, writeFileSync, readFileSync, existsSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve, isAbsolute } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const stepsDir = join(root, 'tests/e2e/smoke');
const artefacts = join(root, 'test-results/smoke');
const bin = process.env.MIRELTO_BIN ? resolve(process.env.MIRELTO_BIN) : join(root, 'build/host/mirelto-graph-editor');
const stepTimeout = Number(process.env.SMOKE_STEP_TIMEOUT || 120) * 1000;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function run(cmd, args, { allowFail = false } = {}) {
  return new Promise((resolveRun, reject) => {
    execFile(cmd, args, { encoding: 'utf8', timeout: 20000 }, (error, stdout, stderr) => {
      if (error && !allowFail) reject(new Error(`${cmd} ${args.join(' ')} failed: ${stderr || error.message}`));
      else resolveRun({ ok: !error, stdout, stderr });
    });
  });
}

function matches(title, want) {
  return typeof want === 'string' ? title === want : want.test(title);
}

function makeApp(stepName) {
  const dir = mkdtempSync(join(tmpdir(), `mirelto-smoke-${stepName.replace(/\W+/g, '-')}-`));
  // Each step's own state folder: recovery entries an editor leaves behind must not
  // greet the next step's editor with a question that takes its keys.
  const stateHome = join(dir, 'state');
  mkdirSync(stateHome);
  const launched = [];
  const abs = (p) => (isAbsolute(p) ? p : join(dir, p));

  async function visibleWindows() {
    const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--name', '.'], { allowFail: true });
    return stdout.split('\n').filter(Boolean);
  }

  const app = {
    /** Every process launched in this step (their stderr is printed when the step fails). */
    processes: launched,
    root,
    bin,
    dir,
    /** XDG_STATE_HOME of every editor this step launches. */
    stateHome,
    artefacts,
    sleep,
    log: (...text) => console.log(`   ${stepName}:`, ...text),
    assert(condition, message) {
      if (!condition) throw new Error(message);
    },
    mkdir(rel) {
      const p = abs(rel);
      mkdirSync(p, { recursive: true });
      return p;
    },
    writeFile(path, text) {
      const p = abs(path);
      mkdirSync(dirname(p), { recursive: true });
      writeFileSync(p, text);
      return p;
    },
    readFile: (path) => readFileSync(abs(path), 'utf8'),
    exists: (path) => existsSync(abs(path)),
    course({ title = 'Smoke course', nodes = 2 } = {}) {
      const list = [];
      for (let i = 1; i <= nodes; i++) {
        list.push({
          id: `sm${i}`,
          type: 'static-md',
          position: { x: 0, y: i * 120 },
          title: [{ lang: 'en', text: `Page ${i}` }],
          content: { item: [{ lang: 'en', text: `Text of page ${i}.` }] },
        });
      }
      const edges = [];
      for (let i = 1; i < nodes; i++) edges.push({ from: `sm${i}`, to: `sm${i + 1}` });
      return JSON.stringify(
        {
          info: {
            'course-id': '6a1f0c2e-3b4d-4e5f-8a9b-0c1d2e3f4a5b',
            'source-language': 'en',
            'other-languages': [],
            title: [{ lang: 'en', text: title }],
            author: 'Smoke test',
            version: '1.0.0',
            date: '2026-01-01',
            start: 'sm1',
          },
          nodes: list,
          edges,
        },
        null,
        2,
      );
    },

    launch(args = [], { cwd = dir, env = {}, bin: program = bin } = {}) {
      if (!existsSync(program)) throw new Error(`no editor binary at ${program} (run make host)`);
      const child = spawn(program, args, {
        cwd,
        env: { ...process.env, MIRELTO_TRACE_READY: '1', XDG_STATE_HOME: stateHome, ...env },
        stdio: ['ignore', 'pipe', 'pipe'],
        detached: true, // its own process group, so stopping it reaches WebKit's helpers too
      });
      let out = '';
      let err = '';
      child.stdout.on('data', (d) => (out += d));
      child.stderr.on('data', (d) => (err += d));
      const handle = {
        pid: child.pid,
        exited: false,
        exitCode: null,
        stdout: () => out,
        stderr: () => err,
        async waitExit(ms = 15000) {
          await app.waitFor(() => handle.exited, { timeout: ms, what: `process ${child.pid} to exit` });
          return handle.exitCode;
        },
        kill(signal = 'SIGTERM') {
          if (handle.exited) return;
          try {
            process.kill(-child.pid, signal);
          } catch {
            /* already gone */
          }
        },
      };
      child.on('exit', (code, signal) => {
        handle.exited = true;
        handle.exitCode = code ?? signal;
      });
      child.on('error', (e) => {
        err += String(e);
        handle.exited = true;
        handle.exitCode = -1;
      });
      launched.push(handle);
      return handle;
    },
    async stopAll() {
      for (const h of launched) h.kill('SIGTERM');
      const deadline = Date.now() + 5000;
      while (launched.some((h) => !h.exited) && Date.now() < deadline) await sleep(50);
      for (const h of launched) h.kill('SIGKILL');
      while (launched.some((h) => !h.exited)) await sleep(50);
      // The X server takes their windows down a moment after the processes end; a
      // window still shown then could pass for the next step's.
      await app
        .waitFor(async () => (await visibleWindows()).length === 0, { timeout: 5000, interval: 50, what: 'the windows to go' })
        .catch(() => {});
      // The next launch must find the single-instance name free, or it would hand over and end.
      await app
        .waitFor(
          async () =>
            !(
              await run('gdbus', ['call', '--session', '--dest', 'org.freedesktop.DBus', '--object-path',
                '/org/freedesktop/DBus', '--method', 'org.freedesktop.DBus.NameHasOwner', 'org.mirelto.grapheditor'],
              { allowFail: true })
            ).stdout.includes('true'),
          { timeout: 5000, interval: 50, what: 'the editor to leave the session bus' },
        )
        .catch(() => {});
    },

    async waitFor(fn, { timeout = 15000, interval = 100, what = 'a condition' } = {}) {
      const deadline = Date.now() + timeout;
      let last;
      for (;;) {
        try {
          const value = await fn();
          if (value) return value;
        } catch (e) {
          last = e;
        }
        if (Date.now() > deadline) {
          throw new Error(`timed out waiting for ${what}${last ? ` (last error: ${last.message})` : ''}`);
        }
        await sleep(interval);
      }
    },
    async title(id) {
      const { stdout } = await run('xdotool', ['getwindowname', String(id)]);
      return stdout.replace(/\n$/, '');
    },
    async waitForWindow(want, { timeout = 30000 } = {}) {
      let seen = [];
      try {
        return await app.waitFor(
          async () => {
            seen = [];
            for (const id of await visibleWindows()) {
              const t = await app.title(id).catch(() => '');
              seen.push(t);
              if (matches(t, want)) return id;
            }
            return null;
          },
          { timeout, interval: 150, what: `a window titled ${want}` },
        );
      } catch (e) {
        throw new Error(`${e.message}; visible windows: ${JSON.stringify(seen)}`);
      }
    },
    async waitForTitle(id, want, { timeout = 15000 } = {}) {
      let last = '';
      try {
        await app.waitFor(async () => matches((last = await app.title(id)), want), {
          timeout,
          what: `the title ${want}`,
        });
      } catch (e) {
        throw new Error(`${e.message}; the title is ${JSON.stringify(last)}`);
      }
    },
    async focus(id) {
      await run('xdotool', ['windowraise', String(id)], { allowFail: true });
      await run('xdotool', ['windowfocus', '--sync', String(id)]);
    },
    async key(id, ...keys) {
      await app.focus(id);
      for (const k of keys) {
        await run('xdotool', ['key', '--clearmodifiers', '--window', String(id), k]);
        await sleep(50);
      }
    },
    async type(id, text) {
      await app.focus(id);
      await run('xdotool', ['type', '--delay', '20', text]);
    },
    async screenshot(name, id, { settle = true, timeout = 5000 } = {}) {
      mkdirSync(artefacts, { recursive: true });
      const file = join(artefacts, `${name}.png`);
      const capture = async () => {
        await run('import', ['-window', id ? String(id) : 'root', file]);
        return (await run('identify', ['-format', '%#', file])).stdout.trim();
      };
      // The page paints after the window changes: wait until two captures agree.
      let last = await capture();
      const deadline = Date.now() + timeout;
      while (settle && Date.now() < deadline) {
        await sleep(300);
        const next = await capture();
        if (next === last) break;
        last = next;
      }
      return file;
    },
    // Share of the pixels below `top` that stand out from the commonest grey:
    // about 0 for an empty page, a few per cent for a drawn interface.
    async inkFraction(file, top = 0) {
      const { stdout } = await run('convert', [file, '-crop', `+0+${top}`, '+repage', '-colorspace', 'Gray',
        '-depth', '8', '-format', '%w %h\n', 'info:']);
      const [w, h] = stdout.trim().split(/\s+/).map(Number);
      const raw = execFileSync('convert', [file, '-crop', `+0+${top}`, '+repage', '-colorspace', 'Gray',
        '-depth', '8', 'gray:-'], { maxBuffer: 64 * 1024 * 1024 });
      const counts = new Uint32Array(256);
      for (const v of raw) counts[v]++;
      let mode = 0;
      for (let v = 1; v < 256; v++) if (counts[v] > counts[mode]) mode = v;
      let ink = 0;
      for (let v = 0; v < 256; v++) if (Math.abs(v - mode) > 24) ink += counts[v];
      return w * h > 0 ? ink / (w * h) : 0;
    },
  };
  return app;
}

async function main() {
  if (!process.env.DISPLAY) {
    console.error('smoke: no DISPLAY; run it inside scripts/with-test-session.sh');
    process.exit(2);
  }
  const filters = process.argv.slice(2);
  const steps = readdirSync(stepsDir)
    .filter((f) => f.endsWith('.mjs'))
    .filter((f) => filters.length === 0 || filters.some((p) => f.startsWith(p)))
    .sort();
  if (steps.length === 0) {
    console.error('smoke: no steps found');
    process.exit(2);
  }
  let passed = 0;
  let failed = 0;
  for (const step of steps) {
    const name = step.replace(/\.mjs$/, '');
    const app = makeApp(name);
    const started = Date.now();
    let timer;
    try {
      const mod = await import(pathToFileURL(join(stepsDir, step)).href);
      if (typeof mod.default !== 'function') throw new Error('the step has no default function');
      await Promise.race([
        mod.default(app),
        new Promise((_, reject) => {
          timer = setTimeout(() => reject(new Error(`step took longer than ${stepTimeout / 1000} s`)), stepTimeout);
        }),
      ]);
      passed++;
      console.log(`ok - ${name} (${((Date.now() - started) / 1000).toFixed(1)} s)`);
    } catch (e) {
      failed++;
      console.log(`not ok - ${name}: ${e && e.stack ? e.stack : e}`);
      for (const h of app.processes) {
        const tail = h.stderr().trim().split('\n').slice(-20).join('\n     ');
        if (tail) console.log(`   stderr of process ${h.pid}:\n     ${tail}`);
      }
      try {
        await app.screenshot(`${name}-failure`);
        console.log(`   screen at failure: test-results/smoke/${name}-failure.png`);
      } catch {
        /* no screen to keep */
      }
    } finally {
      clearTimeout(timer);
      await app.stopAll();
      rmSync(app.dir, { recursive: true, force: true });
    }
  }
  console.log(`smoke: ${passed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
}

main();
