// Preview bars: "Apply changes" of a 500-node course to the player's welcome screen
// in the real interface (Chromium, stand-in host; the frame document is stored and
// served by the test server as the desktop host does), and the interface's own time for
// judging one score question against the local fake OpenRouter, server time excluded.
import { spawn, type ChildProcess } from 'node:child_process';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { generateCourse } from '../tests/fixtures/courses';
import { startFakeOpenRouter } from '../tests/fakeOpenRouter';
import { freePort } from '../tests/support/localServer';
import { installHost } from '../workbench/host/host';
import { createStandInHost } from '../workbench/host/standInHost';
import { defaultPrefs, prefsStore } from '../workbench/prefs/prefsStore';
import { previewOps } from '../preview/previewStore';
import { relayPlayerRequest } from '../preview/relay';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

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
      (window as any).__benchOpenAt = performance.timeOrigin + performance.now();
      (window as any).__mireltoWorkbench.docOps.setTab('preview');
    });
    await page.waitForFunction(() => (window as any).__benchWelcome.length > 0, null, { timeout: 30000 });
    const opened = await page.evaluate(() => (window as any).__benchWelcome[0] - (window as any).__benchOpenAt);
    const times: number[] = [];
    const splits: Split[] = [];
    let replays = 0;
    for (let run = 0; run < 12; run++) {
      const before = await page.evaluate(() => (window as any).__benchWelcome.length);
      await page.evaluate((n) => {
        const w = (window as any).__mireltoWorkbench;
        const c = structuredClone(w.documentStore.getState().course);
        c.nodes[0].title = [{ lang: 'en', text: 'Renamed ' + n }];
        w.docOps.replace(c, 'rename');
      }, run);
      await page.waitForSelector('.pv-apply');
      const frameElement = await page.$('iframe.pv-frame');
      const player = await frameElement!.contentFrame();
      await player!.evaluate(WATCH_PLAYER);
      const clicked = await page.evaluate(() => {
        const w = window as any;
        // The editor's side ends when it has written the boot text it posts to the frame.
        if (!w.__benchStringify) {
          const own = JSON.stringify;
          w.__benchStringify = true;
          JSON.stringify = function (this: unknown, ...args: any[]) {
            const out = own.apply(this, args as any);
            if (typeof out === 'string' && out.length > 100000 && out.startsWith('{"course"')) w.__benchPosted = performance.timeOrigin + performance.now();
            return out;
          } as typeof JSON.stringify;
        }
        w.__benchPosted = 0;
        const at = performance.timeOrigin + performance.now();
        (document.querySelector('.pv-apply') as HTMLButtonElement).click();
        return at;
      });
      await page.waitForFunction((n) => (window as any).__benchWelcome.length > n, before, { timeout: 30000 });
      const [shown, posted] = await page.evaluate(() => [(window as any).__benchWelcome.at(-1), (window as any).__benchPosted]);
      // The marks of the page that was playing; a new page (no replay) has none.
      const marks: Marks | null = player!.isDetached() ? null : await player!.evaluate(() => (window as any).__benchMarks).catch(() => null);
      if (marks?.received) replays++;
      if (run > 1) {
        times.push(shown - clicked);
        if (marks?.received && posted) splits.push(splitOf(clicked, posted, marks, shown));
      }
    }
    // The player really plays the edited course.
    const playing = await (await page.$('iframe.pv-frame'))?.contentFrame();
    const last = await playing!.evaluate(() => {
      const p = (window as any).MireltoPlayer.player;
      return JSON.stringify(p.course.step(p.course.firstNodeId()).title);
    });
    if (!last.includes('Renamed 11')) throw new Error('the preview does not play the edited course: ' + last);
    const m = median(times);
    console.log(`preview "Apply changes" of a 500-node course to the welcome screen: median ${m.toFixed(1)} ms over ${times.length} runs (bar 300 ms) ${m <= 300 ? 'ok' : 'OVER'}`);
    if (splits.length) {
      const parts = (Object.keys(splits[0]) as (keyof Split)[]).map((k) => `${SPLIT_NAMES[k]} ${median(splits.map((x) => x[k])).toFixed(1)}`);
      console.log(`  split (medians, ms): ${parts.join(' | ')}`);
    }
    console.log(`  played by the running player in ${replays} of 12 runs (the others built a new page); opening the preview tab took ${opened.toFixed(0)} ms to the welcome screen`);
  } finally {
    await browser.close();
    server.kill('SIGTERM');
  }
}

interface Marks {
  received: number;
  parseStart: number;
  parseEnd: number;
  loadEnd: number;
  renderEnd: number;
  replayEnd: number;
}
interface Split {
  editor: number;
  delivery: number;
  boot: number;
  course: number;
  render: number;
  rest: number;
  back: number;
}
const SPLIT_NAMES: Record<keyof Split, string> = {
  editor: 'editor (render, boot text)',
  delivery: 'message to the frame',
  boot: 'boot text parse',
  course: 'course and state load',
  render: 'first render',
  rest: 'teardown and binding',
  back: 'report back to the editor',
};

function splitOf(clicked: number, posted: number, m: Marks, shown: number): Split {
  return {
    editor: posted - clicked,
    delivery: m.received - posted,
    boot: m.parseEnd - m.parseStart,
    course: m.loadEnd - m.received - (m.parseEnd - m.parseStart),
    render: m.renderEnd - m.loadEnd,
    rest: m.replayEnd - m.renderEnd,
    back: shown - m.replayEnd,
  };
}

/**
 * Runs in the player's page: notes when the edited course arrives and how long each stage of its start takes.
 * Plain script text, so the TypeScript runner adds nothing of its own to it.
 */
const WATCH_PLAYER = `(() => {
  const w = window;
  const now = () => performance.timeOrigin + performance.now();
  w.__benchMarks = {};
  if (w.__benchWatching) return;
  w.__benchWatching = true;
  const page = w.MireltoPlayer;
  const proto = page.Player.prototype;
  for (const [name, after] of [['load', 'loadEnd'], ['render', 'renderEnd']]) {
    const own = proto[name];
    proto[name] = function (...args) {
      const out = own.apply(this, args);
      if (w.__benchMarks.received) w.__benchMarks[after] = now();
      return out;
    };
  }
  const parse = JSON.parse;
  JSON.parse = function (text, reviver) {
    const m = w.__benchMarks;
    const big = m.received && !m.parseStart && typeof text === 'string' && text.length > 10000;
    if (big) m.parseStart = now();
    const out = parse(text, reviver);
    if (big) m.parseEnd = now();
    return out;
  };
  const replay = page.replay;
  page.replay = function (text) {
    w.__benchMarks.received = now();
    replay(text);
    w.__benchMarks.replayEnd = now();
  };
})()`;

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
