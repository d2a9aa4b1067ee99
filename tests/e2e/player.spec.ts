// The exported course player, opened from file:// in Chromium.
import { expect, test, type Page } from '@playwright/test';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { buildPlayerDocument } from '../../preview/exportDocument';
import { readBootText, replaceBootText } from '../../player/boot';
import { UI_BASE, UI_EXTRA } from '../../player/texts';
import { playerFiles } from './playerFiles';

const files = playerFiles('mirelto-player-');
let template = '';
test.beforeAll(() => {
  template = files.template();
});
const writePlayer = (html: string) => files.write(html);

const t = (text: string, lang = 'en') => [{ lang, text }];

function course(nodes: unknown[], edges: unknown[], info: Record<string, unknown> = {}) {
  return {
    info: {
      'course-id': '0b7c6a52-7d3e-4a3e-9d41-5c1f3e0a9b11', 'source-language': 'en', 'other-languages': [],
      title: t('Test course'), author: 'Tester', version: '1.0.0', date: '2026-01-01', start: (nodes[0] as { id: string }).id,
      ...info,
    },
    nodes,
    edges,
  };
}

const chain = (ids: string[]) => ids.slice(1).map((to, i) => ({ from: ids[i], to }));

async function blockAi(page: Page, reply: { status: number; body?: string } = { status: 503 }) {
  const requests: string[] = [];
  await page.route('https://api.anthropic.com/**', async (route) => {
    requests.push(route.request().postData() ?? '');
    await route.fulfill({ status: reply.status, body: reply.body ?? '', contentType: 'application/json' });
  });
  return requests;
}

const next = (page: Page) => page.locator('[data-action="complete"]');

test('the placeholder course plays to the end: quiz, word limits, the author panel with its request, the finish screen', async ({ page }) => {
  const placeholder = readBootText(template)!.course;
  await blockAi(page, { status: 401 });
  await page.goto(writePlayer(buildPlayerDocument(template, placeholder)));
  await expect(page.locator('.mirelto-player-welcome-title')).toHaveText('Mirelto player');
  await page.getByRole('button', { name: 'Start', exact: true }).click();
  await expect(page.locator('.mirelto-player-step-number')).toHaveText('Step 01');
  await next(page).click();

  // Quiz: the digit 1 answers with the first option, which is final.
  await expect(next(page)).toBeDisabled();
  await page.keyboard.press('1');
  await expect(page.locator('.mirelto-player-step-verdict-ok')).toHaveText('Correct');
  await expect(page.locator('.mirelto-player-step-option').first()).toBeDisabled();
  await next(page).click();

  // Form: 20 to 80 words, required; q1.next = edges leads straight here.
  await expect(page.locator('.mirelto-player-step-title')).toHaveText('Your turn to write');
  const area = page.locator('textarea');
  await area.fill('only five words are here');
  await expect(page.locator('[data-words="text"]')).toHaveText('5 words · at least 20, at most 80');
  await expect(page.locator('[data-words="text"]')).toHaveClass(/-off/);
  await expect(next(page)).toBeDisabled();
  await area.fill(Array.from({ length: 25 }, (_, i) => `word${i}`).join(' '));
  await expect(page.locator('[data-words="text"]')).not.toHaveClass(/-off/);
  await expect(area).toBeFocused();
  await next(page).click();

  // Score node, author's copy: the panel, the request download.
  await expect(page.locator('.mirelto-player-judge')).toBeVisible();
  const [download] = await Promise.all([page.waitForEvent('download'), page.locator('[data-action="judge-export"]').click()]);
  expect(download.suggestedFilename()).toBe('s1-systemone.json');
  const request = JSON.parse(readFileSync((await download.path())!, 'utf8'));
  expect(Object.keys(request)).toEqual(['model', 'state', 'questions']);
  expect(request.model).toBe('jev-1.13.0');
  expect(request.state.answer).toBe(Array.from({ length: 25 }, (_, i) => `word${i}`).join(' '));
  expect(request.questions.clarity.type).toBe('score');
  await expect(page.locator('[data-action="judge-export"]')).toContainText('Downloaded');
  // The slider starts mid-scale (level 1 of 0..2).
  await expect(page.locator('input[type="number"][data-field="judge-level"]')).toHaveValue('1.00');
  await next(page).click();

  // dm1 written from s1: no AI reachable here.
  await expect(page.locator('.mirelto-player-step-prose')).toContainText('cannot reach');
  await next(page).click();
  await expect(page.locator('.mirelto-player-step-title')).toHaveText('That is the tour');
  await next(page).click();

  await expect(page.locator('.mirelto-player-finish-title')).toHaveText('Course finished!');
  const stats = await page.locator('.mirelto-player-stat').allInnerTexts();
  expect(stats.map((s) => s.replace(/\s+/g, ' ').trim())).toEqual(['Steps 6', 'Correct answers 1/1', 'Grade 50/100']);
  await expect(page.locator('.mirelto-player-progress-value')).toHaveText('Course finished');

  // Stored under the course id and version.
  const stored = await page.evaluate(() => localStorage.getItem('mirelto.player.3f1c1f6e-2a41-4f0e-9f77-8a6b0c2d7e10@1.0.0'));
  const state = JSON.parse(stored!);
  expect(state.currentId).toBeNull();
  expect(state.vars['s1.clarity']).toBe(1);
  expect(state.vars['s1.percent']).toBe(50);
  expect(state.history).toEqual(['sm1', 'q1', 'f1', 's1', 'dm1', 'sm3']);
});

test('a reload after two completed steps opens on the third step; a fresh record shows the welcome again', async ({ page }) => {
  const c = course(
    ['sm1', 'sm2', 'sm3', 'sm4'].map((id) => ({ id, type: 'static-md', title: t('Title ' + id), content: { item: t('Body ' + id) } })),
    chain(['sm1', 'sm2', 'sm3', 'sm4']),
  );
  const url = writePlayer(buildPlayerDocument(template, c));
  await page.goto(url);
  await page.reload();
  await expect(page.locator('.mirelto-player-welcome')).toBeVisible();
  await page.getByRole('button', { name: 'Start', exact: true }).click();
  await next(page).click();
  await expect(page.locator('.mirelto-player-toast')).toHaveText('Step completed');
  await page.keyboard.press('Enter');
  await expect(page.locator('.mirelto-player-step-title')).toHaveText('Title sm3');
  await page.reload();
  await expect(page.locator('.mirelto-player-welcome')).toHaveCount(0);
  await expect(page.locator('.mirelto-player-step-title')).toHaveText('Title sm3');
  await expect(page.locator('.mirelto-player-step-number')).toHaveText('Step 03');
  await expect(page.locator('.mirelto-player-journey-done')).toHaveCount(2);
  // Review an earlier step, read-only, and come back.
  await page.locator('.mirelto-player-journey-done').first().click();
  await expect(page.locator('.mirelto-player-review')).toContainText('Reviewing');
  await expect(page.locator('.mirelto-player-step-number')).toHaveText('Step 01');
  await expect(next(page)).toHaveCount(0);
  await page.getByRole('button', { name: 'Back to the current step' }).click();
  await expect(page.locator('.mirelto-player-step-title')).toHaveText('Title sm3');
});

test('markup in author HTML and in AI answers never runs outside a sandboxed frame; AI markdown shows tags as text', async ({ page }) => {
  const evil = '</script><script>window.top.__pwned = "script"</script><img src="x:" onerror="window.top.__pwned = \'img\'">';
  const c = course(
    [
      { id: 'sh1', type: 'static-html', title: t('Author HTML'), content: { item: t('<p id="inside">author ' + evil + '</p>') } },
      { id: 'dm1', type: 'dynamic-md', title: t('AI text'), content: { prompt: t('Say something ' + evil) } },
      { id: 'dh1', type: 'dynamic-html', title: t('AI HTML'), content: { prompt: t('Build a page') } },
    ],
    chain(['sh1', 'dm1', 'dh1']),
  );
  const answer = 'Look: <b>bold</b> ' + evil;
  await blockAi(page, { status: 200, body: JSON.stringify({ content: [{ type: 'text', text: answer }] }) });
  const dialogs: string[] = [];
  page.on('dialog', (d) => {
    dialogs.push(d.message());
    void d.dismiss();
  });
  await page.goto(writePlayer(buildPlayerDocument(template, c)));
  await expect(page.locator('.mirelto-player-welcome-title')).toHaveText('Test course');
  await page.getByRole('button', { name: 'Start', exact: true }).click();
  const frame = page.locator('iframe[data-sandbox]');
  await expect(frame).toHaveAttribute('sandbox', 'allow-scripts allow-popups allow-popups-to-escape-sandbox');
  await expect(page.frameLocator('iframe[data-sandbox]').locator('#inside')).toContainText('author');
  await next(page).click();
  const prose = page.locator('.mirelto-player-step-prose');
  await expect(prose).toContainText('<b>bold</b>');
  await expect(prose).toContainText('<img src="x:" onerror=');
  await expect(prose.locator('b, img, script')).toHaveCount(0);
  await next(page).click();
  await expect(page.frameLocator('iframe[data-sandbox]').locator('b')).toHaveText('bold');
  await page.waitForTimeout(300);
  expect(await page.evaluate(() => (window as unknown as { __pwned?: string }).__pwned)).toBeUndefined();
  expect(dialogs).toEqual([]);
});

test('a Messages request answered 401 with no body shows the unavailable notice as content', async ({ page }) => {
  const c = course([{ id: 'dm1', type: 'dynamic-md', title: t('AI text'), content: { prompt: t('Write') } }], []);
  const requests = await blockAi(page, { status: 401 });
  await page.goto(writePlayer(buildPlayerDocument(template, c)));
  await page.getByRole('button', { name: 'Start', exact: true }).click();
  await expect(page.locator('.mirelto-player-step-prose')).toHaveText(
    '⚠️ This step is written by artificial intelligence, which this copy of the course cannot reach. Go on to the next step.',
  );
  expect(requests).toHaveLength(1);
  const body = JSON.parse(requests[0]);
  expect(body).toMatchObject({ model: 'claude-sonnet-4-6', max_tokens: 1000, messages: [{ role: 'user', content: 'Write' }] });
  expect(body.system).toBe('The student\'s language is "en". Answer in that language.');
  await expect(next(page)).toBeEnabled();
});

test('a sampler that throws makes the step fail, with no Messages request; trying again asks again', async ({ page }) => {
  const c = course([{ id: 'dm1', type: 'dynamic-md', title: t('AI text'), content: { prompt: t('Write') } }], []);
  const requests = await blockAi(page, { status: 200, body: '{"content":[{"type":"text","text":"from the API"}]}' });
  await page.addInitScript(() => {
    (window as unknown as { __calls: number }).__calls = 0;
    (window as unknown as { claude: unknown }).claude = {
      use: (name: string) =>
        name === 'sample'
          ? () => {
              (window as unknown as { __calls: number }).__calls++;
              throw new Error('sampler broke');
            }
          : null,
    };
  });
  await page.goto(writePlayer(buildPlayerDocument(template, c)));
  await page.getByRole('button', { name: 'Start', exact: true }).click();
  await expect(page.locator('.mirelto-player-step-notice')).toContainText('Something went wrong. Please try again.');
  await page.getByRole('button', { name: 'Try again' }).click();
  await expect(page.locator('.mirelto-player-step-notice')).toBeVisible();
  expect(await page.evaluate(() => (window as unknown as { __calls: number }).__calls)).toBe(2);
  expect(requests).toHaveLength(0);
  await expect(next(page)).toBeEnabled();
});

test('the built page carries the same text tables as the sources, in all ten languages', async ({ page }) => {
  await page.goto(writePlayer(template));
  const tables = await page.evaluate(() => {
    const p = (window as unknown as { MireltoPlayer: { UI_BASE: unknown; UI_EXTRA: unknown } }).MireltoPlayer;
    return { base: p.UI_BASE, extra: p.UI_EXTRA };
  });
  expect(tables).toEqual({ base: UI_BASE, extra: UI_EXTRA });
});

test('an Arabic course lays the page out right to left', async ({ page }) => {
  const c = course(
    [{ id: 'sm1', type: 'static-md', title: t('مرحبا', 'ar'), content: { item: t('نص', 'ar') } }],
    [],
    { 'source-language': 'ar', title: t('دورة', 'ar') },
  );
  await page.goto(writePlayer(buildPlayerDocument(template, c)));
  await expect(page.locator('html')).toHaveAttribute('dir', 'rtl');
  await expect(page.locator('html')).toHaveAttribute('lang', 'ar');
  await expect(page.getByRole('button', { name: 'ابدأ' })).toBeVisible();
  await page.getByRole('button', { name: 'ابدأ' }).click();
  const head = await page.locator('.mirelto-player-step-head').boundingBox();
  const title = await page.locator('.mirelto-player-step-headings').boundingBox();
  const button = await next(page).boundingBox();
  // The title stands at the right, the "Next" button at the left.
  expect(title!.x + title!.width).toBeGreaterThan(button!.x + button!.width);
  expect(Math.abs(head!.x + head!.width - (title!.x + title!.width))).toBeLessThan(2);
});

test('a language chosen by hand survives a reload', async ({ page }) => {
  const c = course(
    [{ id: 'sm1', type: 'static-md', title: [{ lang: 'en', text: 'Hello' }, { lang: 'fr', text: 'Bonjour' }], content: { item: t('x') } }],
    [],
    { 'other-languages': ['fr'], title: [{ lang: 'en', text: 'Course' }, { lang: 'fr', text: 'Cours' }] },
  );
  await page.goto(writePlayer(buildPlayerDocument(template, c)));
  await expect(page.getByRole('button', { name: 'Start', exact: true })).toBeVisible();
  await page.locator('.mirelto-player-lang-select').selectOption('fr');
  await expect(page.getByRole('button', { name: 'Commencer', exact: true })).toBeVisible();
  await expect(page.locator('.mirelto-player-welcome-title')).toHaveText('Cours');
  await page.reload();
  await expect(page.getByRole('button', { name: 'Commencer', exact: true })).toBeVisible();
  await expect(page.locator('html')).toHaveAttribute('lang', 'fr');
  await expect(page).toHaveTitle('Cours');
});

test('a boot block that is not JSON shows only the parser message; a block without a course shows the fixed error', async ({ page }) => {
  const broken = replaceBootText(template, '{"course": nope');
  await page.goto(writePlayer(broken));
  await expect(page.locator('.mirelto-player-error')).toContainText(/JSON/);
  await expect(page.locator('.mirelto-player-bar')).toHaveCount(0);
  const empty = replaceBootText(template, '{}');
  await page.goto(writePlayer(empty));
  await expect(page.locator('.mirelto-player-error')).toHaveText('this file carries no readable course');
  const withGlobal = empty.replace('<script type="application/json"', '<script>window.MIRELTO_COURSE = ' +
    JSON.stringify(course([{ id: 'sm1', type: 'static-md', title: t('From the global'), content: { item: t('x') } }], [])) +
    '</script><script type="application/json"');
  await page.goto(writePlayer(withGlobal));
  await page.getByRole('button', { name: 'Start', exact: true }).click();
  await expect(page.locator('.mirelto-player-step-title')).toHaveText('From the global');
});

test('KaTeX is fetched only for a page with math, with its integrity value; offline the formula stays as source', async ({ page }) => {
  const c = course(
    [
      { id: 'sm1', type: 'static-md', title: t('Plain'), content: { item: t('It costs $5 and $10.\n\n```js\nconst a = 1;\n```') } },
      { id: 'sm2', type: 'static-md', title: t('Math'), content: { item: t('Area: $\\pi r^2$') } },
    ],
    chain(['sm1', 'sm2']),
  );
  const cdn: string[] = [];
  await page.route('https://cdn.jsdelivr.net/**', async (route) => {
    cdn.push(route.request().url());
    await route.abort();
  });
  await page.context().grantPermissions(['clipboard-read', 'clipboard-write']);
  await page.goto(writePlayer(buildPlayerDocument(template, c)));
  await page.getByRole('button', { name: 'Start', exact: true }).click();
  await expect(page.locator('.mirelto-player-step-prose')).toContainText('It costs $5 and $10.');
  // The copy button puts the code on the clipboard and says so.
  await page.locator('[data-action="copy-code"]').click();
  await expect(page.locator('[data-action="copy-code"]')).toHaveAttribute('aria-label', 'Copied');
  expect(await page.evaluate(() => navigator.clipboard.readText())).toBe('const a = 1;');
  expect(cdn).toEqual([]);
  await next(page).click();
  await expect(page.locator('.mirelto-player-math')).toHaveText('$\\pi r^2$');
  await expect.poll(() => cdn.length).toBeGreaterThan(0);
  const script = page.locator('script[src*="katex"]');
  await expect(script).toHaveAttribute('integrity', /^sha384-/);
  await expect(script).toHaveAttribute('crossorigin', 'anonymous');
  await expect(page.locator('.mirelto-player-math')).toHaveText('$\\pi r^2$');
  await expect(page.locator('.mirelto-player-math')).not.toHaveAttribute('data-typeset', '');
});

test('a sandboxed step takes its content height, limited to 4000 px', async ({ page }) => {
  const c = course(
    [
      { id: 'sh1', type: 'static-html', title: t('Tall'), content: { item: t('<div style="height:1200px">tall</div>') } },
      { id: 'sh2', type: 'static-html', title: t('Huge'), content: { item: t('<div style="height:9000px">huge</div>') } },
    ],
    chain(['sh1', 'sh2']),
  );
  await page.goto(writePlayer(buildPlayerDocument(template, c)));
  await page.getByRole('button', { name: 'Start', exact: true }).click();
  const frame = page.locator('iframe[data-sandbox]');
  await expect.poll(async () => parseFloat(await frame.evaluate((f) => (f as HTMLIFrameElement).style.height))).toBeGreaterThanOrEqual(1200);
  await next(page).click();
  await expect.poll(async () => frame.evaluate((f) => (f as HTMLIFrameElement).style.height)).toBe('4000px');
});

test('a control scrolled to the top of the window stays clear of the sticky bar and takes the click', async ({ page }) => {
  const c = course(
    [
      { id: 'sh1', type: 'static-html', title: t('Long'), content: { item: t('<div style="height:2400px">long</div>') } },
      { id: 'sm2', type: 'static-md', title: t('After'), content: { item: t('Done') } },
    ],
    chain(['sh1', 'sm2']),
  );
  await page.goto(writePlayer(buildPlayerDocument(template, c)));
  await page.getByRole('button', { name: 'Start', exact: true }).click();
  const frame = page.locator('iframe[data-sandbox]');
  await expect.poll(async () => parseFloat(await frame.evaluate((f) => (f as HTMLIFrameElement).style.height))).toBeGreaterThanOrEqual(2400);
  // Aligning to the top is what keyboard focus, find-in-page and scripted scrolling do; the bar must not cover it.
  const hit = await next(page).evaluate((button) => {
    button.scrollIntoView({ block: 'start', behavior: 'instant' });
    const box = button.getBoundingClientRect();
    const bar = document.querySelector('.mirelto-player-bar')!.getBoundingClientRect();
    const top = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    return { scrolled: window.scrollY > 0, belowBar: box.top >= bar.bottom, onButton: !!top && button.contains(top) };
  });
  expect(hit).toEqual({ scrolled: true, belowBar: true, onButton: true });
  await next(page).click();
  await expect(page.locator('.mirelto-player-step-title')).toHaveText('After');
});

test('a chosen answer stands out: the yes/no button and the picked option of a decision', async ({ page }) => {
  const c = course(
    [
      { id: 'b1', type: 'bool', title: t('Ready?'), content: { question: t('Ready?') } },
      {
        id: 'c1', type: 'choice', title: t('Pick'),
        content: { state: {}, items: [{ key: 'path', instructions: 'Which path?', criteria: { left: 'Go left', right: 'Go right' } }] },
      },
    ],
    chain(['b1', 'c1']),
  );
  await page.goto(writePlayer(buildPlayerDocument(template, c)));
  await page.getByRole('button', { name: 'Start', exact: true }).click();
  const look = (selector: string) =>
    page.locator(selector).evaluate((el) => {
      const s = getComputedStyle(el);
      return { background: s.backgroundColor, border: s.borderTopColor, display: s.display };
    });
  const accent = await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--mirelto-player-accent').trim());
  const plain = await look('[data-action="bool-choice"][data-value="false"]');
  await page.getByRole('button', { name: 'Yes' }).click();
  const chosen = await look('.mirelto-player-step-choice-chosen');
  expect(chosen.background).not.toBe(plain.background);
  expect(chosen.display).toBe(plain.display);
  expect(chosen.border).toBe(await page.evaluate((hex) => {
    const probe = document.createElement('i');
    probe.style.color = hex;
    document.body.append(probe);
    const rgb = getComputedStyle(probe).color;
    probe.remove();
    return rgb;
  }, accent));
  await next(page).click();
  const unpicked = await look('[data-action="judge-pick"][data-value="right"]');
  await page.getByRole('button', { name: /left/ }).click();
  const picked = await look('.mirelto-player-judge-pick.-on');
  expect(picked.background).not.toBe(unpicked.background);
  expect(picked.border).toBe(chosen.border);
});
