// JSON view bars in Chromium with the stand-in host: opening the view on a 1,000-node
// course of about 2 MB up to a painted editor, one keystroke, the schema lint of
// the text; and a 5 MB course opening without a long freeze.
import { chromium, type Page } from 'playwright-core';
import { spawn } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { gzipSync } from 'node:zlib';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { generatedCourse } from '../checker/fixtures';
import { serializeCourse } from '../course/text';
import { freePort, waitForServer } from '../tests/support/localServer';

const root = join(fileURLToPath(new URL('.', import.meta.url)), '..');
const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

/** A generated course whose text is padded with lesson prose to about `bytes`. */
function courseOf(nodes: number, bytes: number) {
  const course = generatedCourse(nodes) as any;
  const lessons = course.nodes.filter((n: any) => n.type === 'static-md');
  const missing = bytes - serializeCourse(course).length;
  if (missing > 0) {
    const extra = Math.ceil(missing / lessons.length);
    const prose = 'The lesson goes on with more words for the student to read. ';
    for (const node of lessons) node.content.item[0].text += '\n\n' + prose.repeat(Math.ceil(extra / prose.length)).slice(0, extra);
  }
  return course;
}

/** Switches the stage to JSON and resolves with the time until the editor's lines are painted. */
function timeOpen(page: Page): Promise<number> {
  // No named functions inside: the page gets this code as it is, without the bundler's helpers.
  return page.evaluate(async () => {
    const t0 = performance.now();
    (window as any).__mireltoWorkbench.docOps.setTab('json');
    while (!document.querySelector('.cm-content .cm-line')) await new Promise((r) => requestAnimationFrame(r));
    // Drawn in this frame: wait for the frame after it, so its paint is counted.
    await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    return performance.now() - t0;
  });
}

/** Brings another document on screen while the JSON view is shown: its editor is built afresh. */
function timeSwitch(page: Page, name: string): Promise<number> {
  return page.evaluate(async (tabName) => {
    const w = window as any;
    const before = w.__mireltoJson?.view;
    const tab = [...document.querySelectorAll('[role=tab]')].find((el) => el.textContent?.includes(tabName)) as HTMLElement;
    const t0 = performance.now();
    tab.click();
    while (w.__mireltoJson?.view === before || !document.querySelector('.cm-content .cm-line')) {
      await new Promise((r) => requestAnimationFrame(r));
    }
    await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    return performance.now() - t0;
  }, name);
}

async function toCanvas(page: Page): Promise<void> {
  await page.evaluate(() => (window as any).__mireltoWorkbench.docOps.setTab('canvas'));
  await page.waitForFunction(() => !document.querySelector('.cm-editor'));
  await page.waitForTimeout(300);
}

async function activate(page: Page, name: string): Promise<void> {
  await page.locator('[role=tab]', { hasText: name }).first().click();
  await page.waitForTimeout(300);
}

/** The start-up script and the JSON view's own chunk, as built. */
function bundleSizes(): void {
  const dir = join(root, 'build/ui/assets');
  const kb = (name: string) => {
    const bytes = readFileSync(join(dir, name));
    return `${(bytes.length / 1024).toFixed(1)} KB (${(gzipSync(bytes).length / 1024).toFixed(1)} KB gzipped)`;
  };
  const files = readdirSync(dir);
  const start = files.find((f) => /^index-.*\.js$/.test(f));
  const view = files.find((f) => /^JsonView-.*\.js$/.test(f));
  if (start) console.log(`start-up script: ${kb(start)}`);
  if (view) console.log(`JSON view chunk, loaded on first use: ${kb(view)}`);
}

async function main(): Promise<void> {
  bundleSizes();
  const two = serializeCourse(courseOf(1000, 2_000_000));
  const five = serializeCourse(courseOf(2500, 5_000_000));
  const files: Record<string, string> = { '/bench/five.mgf': five };
  const opened: string[] = ['/bench/five.mgf'];
  const copies = 4;
  for (let i = 1; i <= copies; i++) {
    files[`/bench/c${i}.mgf`] = two;
    opened.push(`/bench/c${i}.mgf`);
  }
  console.log(`course: 1,000 nodes, ${(two.length / 1e6).toFixed(2)} MB; large course: ${(five.length / 1e6).toFixed(2)} MB`);

  const port = await freePort();
  const server = spawn(process.execPath, [join(root, 'tests/e2e/serve.mjs'), String(port)], { stdio: 'ignore' });
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu'] });
  try {
    await waitForServer(`http://127.0.0.1:${port}/index.html`);
    const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
    await page.addInitScript(
      ([seed, list]) => {
        (window as any).__mireltoSeed = { files: seed, openedFiles: list };
      },
      [files, opened] as const,
    );
    await page.goto(`http://127.0.0.1:${port}/index.html`, { timeout: 120_000 });
    await page.waitForFunction((n) => document.querySelectorAll('[role=tab]').length >= n, opened.length, { timeout: 120_000 });

    // The first opening loads the editor's code as well (and takes down the Map).
    await activate(page, 'c1.mgf');
    const cold = await timeOpen(page);
    await page.waitForTimeout(1000);
    // Then each document brought on screen builds its editor afresh.
    const fresh: number[] = [];
    for (let i = 2; i <= copies; i++) {
      fresh.push(await timeSwitch(page, `c${i}.mgf`));
      await page.waitForTimeout(1000);
    }
    // Back to a document whose editor was parked.
    const again = await timeSwitch(page, 'c1.mgf');
    const reference = await page.evaluate(() => {
      const text: string = (window as any).__mireltoJson.view.state.doc.toString();
      const t0 = performance.now();
      JSON.parse(text);
      return performance.now() - t0;
    });
    const open = median(fresh);
    console.log(`JSON view open, 2 MB course: median ${open.toFixed(0)} ms over ${fresh.length} documents (bar 500 ms) ${open <= 500 ? 'ok' : 'OVER'}; JSON.parse of its text here: ${reference.toFixed(0)} ms`);
    console.log(`  first open from the Map, loading the editor code too: ${cold.toFixed(0)} ms; back to a parked editor: ${again.toFixed(0)} ms`);

    // One keystroke: the transaction, the DOM update and the layout it forces, frame by frame.
    const keys = await page.evaluate(async () => {
      const view = (window as any).__mireltoJson.view;
      const at = view.state.doc.toString().indexOf('"text": "Lesson 50.') + 9;
      view.dispatch({ selection: { anchor: at }, scrollIntoView: true });
      view.focus();
      const times: number[] = [];
      for (let i = 0; i < 60; i++) {
        await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
        const t0 = performance.now();
        const head = view.state.selection.main.head;
        view.dispatch({ changes: { from: head, insert: 'x' }, selection: { anchor: head + 1 }, userEvent: 'input.type' });
        view.coordsAtPos(head + 1);
        void document.body.offsetHeight;
        times.push(performance.now() - t0);
      }
      return times;
    });
    const key = median(keys);
    console.log(`keystroke in the JSON view: median ${key.toFixed(2)} ms, worst ${Math.max(...keys).toFixed(2)} ms over ${keys.length} (bar 16 ms) ${key <= 16 ? 'ok' : 'OVER'}`);

    // The schema lint of the same text: parse, validate, place the errors; JSON.parse alone for scale.
    const lint = await page.evaluate(() => {
      const { view, lintText } = (window as any).__mireltoJson;
      const text: string = view.state.doc.toString();
      // One schema error so the placing is measured too.
      const broken = text.replace('"type": "quiz"', '"type": "quizz"');
      const times: number[] = [];
      const parse: number[] = [];
      let marks = 0;
      for (let i = 0; i < 9; i++) {
        const variant = broken + ' '.repeat(i + 1);
        const t0 = performance.now();
        marks = lintText(variant).length;
        times.push(performance.now() - t0);
        const t1 = performance.now();
        JSON.parse(variant);
        parse.push(performance.now() - t1);
      }
      return { times, parse, marks };
    });
    const l = median(lint.times);
    const p = median(lint.parse);
    console.log(`schema lint of the 2 MB text: median ${l.toFixed(1)} ms (${lint.marks} mark; JSON.parse alone ${p.toFixed(1)} ms, ratio ${(l / p).toFixed(1)}) (bar 100 ms) ${l <= 100 ? 'ok' : 'OVER'}`);

    // The 5 MB course: time to a painted editor and the longest stretch the page was busy.
    await toCanvas(page);
    await activate(page, 'five.mgf');
    await page.waitForTimeout(1000);
    await page.evaluate(() => {
      const w = window as any;
      w.__longest = 0;
      new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) w.__longest = Math.max(w.__longest, entry.duration);
      }).observe({ type: 'longtask' });
    });
    const fiveOpen = await timeOpen(page);
    // The lint runs after its pause; count it in the busy stretches too.
    await page.waitForTimeout(2500);
    const longest = await page.evaluate(() => (window as any).__longest as number);
    console.log(`5 MB course in the JSON view: ${fiveOpen.toFixed(0)} ms to a painted editor; longest busy stretch afterwards ${longest.toFixed(0)} ms`);
  } finally {
    await browser.close();
    server.kill();
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
