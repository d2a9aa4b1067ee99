// A key stored in Preferences through the real keyring, then a course played in the
// preview against a local fake OpenRouter: the score node is judged through the
// host's proxy, the judged branch leads to a page the model writes, and the key
// reaches the server only in the Authorization header.
import { spawn, execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { freePort } from './lib/freePort.mjs';
import { inspectPage } from './lib/inspector.mjs';

const KEY = 'sk-or-v1-smoke0123456789abcdef';
const text = (t) => [{ lang: 'en', text: t }];

function course() {
  return {
    info: {
      'course-id': '5b0e7c1a-2d3e-4f50-8a9b-0c1d2e3f4a5b',
      'source-language': 'en',
      'other-languages': [],
      title: text('Smoke preview'),
      author: 'Smoke',
      version: '1.0.0',
      date: '2026-01-05',
      start: 'sm1',
    },
    nodes: [
      { id: 'sm1', type: 'static-md', position: { x: 0, y: 0 }, title: text('Before the judgement'), content: { item: text('Press Next.') } },
      {
        id: 's1',
        type: 'score',
        position: { x: 250, y: 0 },
        title: text('Judged'),
        content: {
          state: { answer: 'A course on triage for nurses.' },
          items: [{ key: 'clarity', instructions: 'How clear is it?', criteria: ['vague', 'partly clear', 'clear'] }],
        },
      },
      { id: 'dm1', type: 'dynamic-md', position: { x: 500, y: 0 }, title: text('Written for you'), content: { from: 's1', prompt: text('Explain the level reached.') } },
      { id: 'sm2', type: 'static-md', position: { x: 500, y: 200 }, title: text('Fallback'), content: { item: text('Not judged.') } },
    ],
    edges: [
      { from: 'sm1', to: 's1' },
      { from: 's1', to: 'dm1', when: { key: 's1.clarity', operator: 'gte', value: 1 } },
      { from: 's1', to: 'sm2' },
    ],
  };
}

function startFake(app) {
  const child = spawn(process.execPath, [join(app.root, 'tests/fake-openrouter.mjs'), '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      const m = /listening on (\d+)/.exec(out);
      if (m) resolve({ base: `http://127.0.0.1:${m[1]}/`, stop: () => child.kill('SIGTERM') });
    });
    child.once('exit', (code) => reject(new Error(`the fake OpenRouter server ended (${code})`)));
  });
}

/** The centre of the largest patch of the player's accent colour: its primary button. */
function primaryButton(png) {
  const out = execFileSync(
    'convert',
    [png, '-fuzz', '6%', '-fill', '#ff00ff', '-opaque', '#4f46e5', '-fuzz', '0', '-fill', 'black', '+opaque', '#ff00ff', '-fill', 'white', '-opaque', '#ff00ff',
      '-define', 'connected-components:verbose=true',
      '-define', 'connected-components:area-threshold=200', '-connected-components', '8', 'null:'],
    { encoding: 'utf8' },
  );
  let best = null;
  for (const line of out.split('\n')) {
    const m = /^\s*\d+: (\d+)x(\d+)\+(\d+)\+(\d+) [\d.]+,[\d.]+ (\d+) (?:srgb|gray)\(255(?:,255,255)?\)/.exec(line);
    if (!m) continue;
    const [w, h, x, y, area] = m.slice(1, 6).map(Number);
    if (!best || area > best.area) best = { x: x + Math.round(w / 2), y: y + Math.round(h / 2), area };
  }
  return best;
}

export default async function (app) {
  const fake = await startFake(app);
  const ask = async (path) => (await fetch(fake.base + path)).json();
  let page;
  try {
    const config = app.mkdir('config');
    app.writeFile(
      'config/org.mirelto.grapheditor/prefs.json',
      JSON.stringify({
        uiLang: 'en',
        theme: 'light',
        ai: { url: fake.base + 'api/v1/chat/completions' },
        judge: { url: fake.base + 'api/alpha/decisions' },
      }),
    );
    const file = app.writeFile('smoke-preview.mgf', JSON.stringify(course(), null, 2) + '\n');
    // The step reads the page's state through WebKit's inspector, so it acts on
    // the page only once the page has taken the previous key.
    const inspectorPort = await freePort();
    const editor = app.launch([file], {
      env: {
        XDG_CONFIG_HOME: config,
        MIRELTO_OPENROUTER_BASE: fake.base,
        MIRELTO_DEVTOOLS: '1',
        WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${inspectorPort}`,
      },
    });
    const win = await app.waitForWindow(/smoke-preview\.mgf/, { timeout: 45000 });
    await app.waitFor(() => /mirelto: ready after/.test(editor.stderr()), { what: 'the interface to start', timeout: 30000 });
    page = await inspectPage(app, inspectorPort);
    const modalOpen = () => page.evaluate('document.querySelector(\'[aria-modal="true"]\') !== null');

    // Preferences: the key field has the focus while no key is stored.
    await app.waitFor(
      async () => {
        if (!(await modalOpen())) await app.key(win, 'ctrl+comma');
        return page.evaluate('document.activeElement?.closest("[data-prefs-key]") != null');
      },
      { what: 'Preferences with the focus in the key field', timeout: 30000, interval: 1000 },
    );
    await app.type(win, KEY);
    await app.waitFor(() => page.evaluate(`document.activeElement?.value === ${JSON.stringify(KEY)}`), {
      what: 'the typed key in the field',
      timeout: 20000,
    });
    await app.key(win, 'Return');
    await app.waitFor(() => page.evaluate('document.querySelector(\'[data-key-status="set"]\') !== null'), {
      what: 'the key shown as stored',
      timeout: 20000,
    });
    await app.screenshot('50-prefs-key-stored', win);
    await app.waitFor(
      async () => {
        if (await modalOpen()) await app.key(win, 'Escape');
        return !(await modalOpen());
      },
      { what: 'Preferences to close', timeout: 20000, interval: 1000 },
    );

    // The preview, played: Start, Next, then the judgement and the written page.
    await app.key(win, 'ctrl+p');
    for (const step of ['start', 'next']) {
      const button = await app.waitFor(
        async () => primaryButton(await app.screenshot(`50-preview-${step}`, win)),
        { what: `the player's ${step} button`, timeout: 30000, interval: 500 },
      );
      await app.focus(win);
      execFileSync('xdotool', ['mousemove', '--window', String(win), String(button.x), String(button.y), 'click', '1']);
      await app.sleep(1200);
    }

    const requests = await app.waitFor(
      async () => {
        const all = await ask('__requests');
        return all.some((r) => r.path === '/api/v1/chat/completions') ? all : null;
      },
      { what: 'the judgement and the written page to be asked of the fake server', timeout: 60000, interval: 500 },
    );
    const posts = requests.filter((r) => r.method === 'POST');
    app.assert(posts.map((r) => r.path).join(' ') === '/api/alpha/decisions /api/v1/chat/completions', `requests: ${posts.map((r) => r.path)}`);
    for (const r of posts) {
      app.assert(r.authorization === `Bearer ${KEY}`, `${r.path}: authorization ${r.authorization}`);
      app.assert(!JSON.stringify(r.headers).includes(KEY) && !r.text.includes(KEY), `${r.path}: the key travelled outside the Authorization header`);
    }
    const user = posts[1].body.messages.find((m) => m.role === 'user').content;
    app.assert(/Level reached: 2 on a scale of 0 to 2/.test(user), `the written page was not asked after the judged branch: ${user}`);

    // The written page shows: the view changed and is drawn.
    await app.sleep(1500);
    const shot = await app.screenshot('50-preview-ai-page', win);
    const ink = await app.inkFraction(shot, 40);
    app.assert(ink > 0.001, `the page looks blank (${(ink * 100).toFixed(2)}% drawn)`);
    app.log(`judged and written through ${fake.base}`);
  } finally {
    page?.close();
    fake.stop();
  }
}
