// The preview in Chromium with the stand-in host, whose AI requests go to the local
// fake OpenRouter: AI-written pages, judgements, forced judgements, the author's
// copy without a key, "Apply changes", and the side panel.
import { expect, test, type Page } from '@playwright/test';

type Obj = Record<string, any>;

// Each test plays a course through several frames and AI round trips: more than
// the suite's default on a busy machine.
test.describe.configure({ timeout: 90_000 });

const text = (t: string) => [{ lang: 'en', text: t }];
const AI_BASE = `http://127.0.0.1:${process.env.MIRELTO_FAKE_AI_PORT}/`;

const course = (): Obj => ({
  info: {
    'course-id': '7d1c4e2a-1b2c-4d3e-8f90-112233445566',
    'source-language': 'en',
    'other-languages': ['pt'],
    title: text('Preview course'),
    author: 'Ana',
    version: '1.0.0',
    date: '2026-01-05',
    start: 'sm1',
    'system-prompt': 'Be kind.',
  },
  nodes: [
    { id: 'sm1', type: 'static-md', position: { x: 0, y: 0 }, title: text('Welcome'), content: { item: text('Read this first.') } },
    {
      id: 'f1',
      type: 'form',
      position: { x: 250, y: 0 },
      title: text('Your turn'),
      content: { instructions: text('Describe your course.'), items: [{ key: 'text', type: 'text-area', label: text('Answer') }] },
    },
    {
      id: 's1',
      type: 'score',
      position: { x: 500, y: 0 },
      title: text('How clear?'),
      content: {
        state: { task: 'Describe a course.', answer: '{{STORAGE: f1.text}}' },
        items: [{ key: 'clarity', instructions: 'How clear is it?', criteria: ['vague', 'partly clear', 'clear'], points: [0, 50, 100] }],
      },
    },
    {
      id: 'dm1',
      type: 'dynamic-md',
      position: { x: 750, y: 0 },
      title: text('Feedback'),
      content: { from: 's1', prompt: text('Give feedback on </script><script>top.__pwned=3</script> {{STORAGE: f1.text}}') },
    },
    { id: 'sm2', type: 'static-md', position: { x: 750, y: 200 }, title: text('The end'), content: { item: text('Done.') } },
  ],
  edges: [
    { from: 'sm1', to: 'f1' },
    { from: 'f1', to: 's1' },
    { from: 's1', to: 'dm1', when: { key: 's1.clarity', operator: 'gte', value: 1 } },
    { from: 's1', to: 'sm2' },
    { from: 'dm1', to: 'sm2' },
  ],
});

async function control(path: string, body?: unknown): Promise<any> {
  const res = await fetch(AI_BASE + path, body === undefined ? {} : { method: 'POST', body: JSON.stringify(body) });
  return res.json();
}

async function openPreview(page: Page, { key = 'sk-or-v1-e2e', prefs = {} as Obj, tab = 'preview' } = {}) {
  await control('__reset', {});
  await page.addInitScript(
    ([files, key, prefs]) => {
      (window as any).__mireltoSeed = { files, openedFiles: Object.keys(files), prefs, key: key ?? undefined, aiForward: '/__openrouter/' };
    },
    [{ '/home/ana/preview.mgf': JSON.stringify(course(), null, 2) }, key, { uiLang: 'en', ...prefs }] as const,
  );
  await page.setViewportSize({ width: 1400, height: 900 });
  await page.goto('/index.html');
  await page.waitForFunction(() => (window as any).__mireltoWorkbench?.documentStore.getState().course != null);
  if (tab !== 'preview') return;
  await page.evaluate(() => (window as any).__mireltoWorkbench.docOps.setTab('preview'));
  await expect(page.locator('iframe.pv-frame')).toBeVisible();
}

const player = (page: Page) => page.frameLocator('iframe.pv-frame');
const store = (page: Page) => page.evaluate(() => (window as any).__mireltoPreview.previewStore.getState());

async function playToJudgement(page: Page, answer = 'A course on triage for new nurses.') {
  const frame = player(page);
  await frame.locator('[data-action="start"]').click();
  await frame.locator('[data-action="complete"]').first().click();
  await frame.locator('textarea').fill(answer);
  await frame.locator('[data-action="complete"]').first().click();
}

test('with a key, a score node is judged and a dynamic page written; the calls, state and path show it', async ({ page }) => {
  await openPreview(page);
  await playToJudgement(page);
  const frame = player(page);
  await expect(frame.getByText('AI-written page for the student. The judged level was 2.')).toBeVisible();
  const s = await store(page);
  expect(s.calls.map((c: Obj) => [c.node, c.endpoint, c.ok])).toEqual([
    ['dm1', 'chat/completions', true],
    ['s1', 'decisions', true],
  ]);
  expect(s.steps.map((x: Obj) => [x.from, x.to, x.reason])).toEqual([
    ['sm1', 'f1', 'otherwise (fallback)'],
    ['f1', 's1', 'otherwise (fallback)'],
    ['s1', 'dm1', 's1.clarity ≥ 1'],
  ]);
  // The key went only in the Authorization header.
  const requests = await control('__requests');
  const posts = requests.filter((r: Obj) => r.method === 'POST');
  expect(posts.map((r: Obj) => r.path)).toEqual(['/api/alpha/decisions', '/api/v1/chat/completions']);
  for (const r of posts) {
    expect(r.authorization).toBe('Bearer sk-or-v1-e2e');
    expect(JSON.stringify(r.headers) + r.text).not.toContain('sk-or-v1-e2e');
  }
  expect(posts[0].body.state.answer).toBe('A course on triage for new nurses.');
  // The course's "</script>" loaded and nothing of it, or of the model, ran in the editor's page.
  expect(posts[1].body.messages[1].content).toContain('</script><script>top.__pwned=3</script>');
  expect(await page.evaluate(() => (window as any).__pwned)).toBeUndefined();

  await page.locator('.pv-calls tr[data-call]').nth(1).click();
  await expect(page.locator('.pv-detail')).toContainText('"allow_fallbacks": false');
  await page.getByRole('tab', { name: 'State' }).click();
  await expect(page.locator('tr[data-var="s1.clarity"]')).toContainText('0–2');
  await expect(page.locator('tr[data-var="s1.clarity~spread"]')).toContainText("weight per level (the player's)");
  await page.getByRole('tab', { name: 'Path' }).click();
  await expect(page.locator('[data-step-record="2"]')).toContainText('s1.clarity ≥ 1');
  await page.screenshot({ path: 'test-results/preview/preview-judged.png' });

  // Back to a node: the player restarts exactly there.
  await page.locator('[data-back-to="f1"]').click();
  await expect(player(page).locator('textarea')).toBeVisible();
  expect((await store(page)).steps).toHaveLength(1);
});

test('a model answer holding markup is shown as text, never run', async ({ page }) => {
  await openPreview(page);
  await control('__script', { chat: ['html-attack'] });
  await playToJudgement(page);
  await expect(player(page).getByText('done', { exact: false }).first()).toBeVisible();
  await page.waitForTimeout(300);
  expect(await page.evaluate(() => (window as any).__pwned)).toBeUndefined();
});

test('a refused judgement is noted, nothing stored, the student leaves by the fallback', async ({ page }) => {
  await openPreview(page);
  await control('__script', { decisions: ['unknown-label'] });
  await playToJudgement(page);
  await expect(player(page).getByText('Done.')).toBeVisible();
  await expect(page.locator('[data-not-judged="s1"]')).toContainText('question "clarity" put weight on "bogus", which is not one of its labels.');
  const s = await store(page);
  expect(Object.keys(s.states.at(-1).vars).filter((k: string) => k.startsWith('s1.'))).toEqual([]);
  expect(s.steps.at(-1)).toMatchObject({ from: 's1', to: 'sm2', reason: 'otherwise (fallback)' });
});

test('a forced level above the scale is not judged, "forced" first, and takes the fallback', async ({ page }) => {
  await openPreview(page);
  await page.getByRole('tab', { name: 'Force judgement' }).click();
  await page.locator('[data-force="s1"] input[type="checkbox"]').check();
  await expect(page.locator('.pv-forced')).toHaveText('Forced judgement active');
  await page.locator('[data-force-key="clarity"] input[type="number"]').first().fill('7');
  await playToJudgement(page);
  await expect(player(page).getByText('Done.')).toBeVisible();
  await page.getByRole('tab', { name: 'Calls' }).click();
  await expect(page.locator('[data-not-judged="s1"]')).toContainText('not judged: forced: question "clarity" came back at 7, which is off a scale of 3 levels.');
  expect((await control('__requests')).filter((r: Obj) => r.path === '/api/alpha/decisions')).toEqual([]);
});

test('without a key: the preferences open once, then the judgement panel of the author copy', async ({ page }) => {
  await openPreview(page, { key: null as unknown as string });
  await expect(page.getByRole('dialog', { name: 'Preferences' })).toBeVisible();
  await page.keyboard.press('Escape');
  await expect(page.locator('.pv-nokey')).toContainText('No OpenRouter key: degraded mode (no generation, manual judgements).');
  await playToJudgement(page);
  await expect(player(page).getByText('This step is invisible to the student. Answer as the AI would, to try this path.')).toBeVisible();
  expect((await control('__requests')).filter((r: Obj) => r.method === 'POST')).toEqual([]);
});

/** Edits the open course as the author would, by replacing it with a changed copy. */
async function edit(page: Page, change: (c: Obj) => void): Promise<void> {
  await page.evaluate(
    `(() => { const w = window.__mireltoWorkbench; const c = structuredClone(w.documentStore.getState().course); (${change.toString()})(c); w.docOps.replace(c, 'edit'); })()`,
  );
}

test('"Apply changes" after a rename keeps the student where they were, in the running frame', async ({ page }) => {
  await openPreview(page);
  const frame = player(page);
  await frame.locator('[data-action="start"]').click();
  await frame.locator('[data-action="complete"]').first().click();
  await expect(frame.locator('textarea')).toBeVisible();
  await expect(page.locator('.pv-apply')).toHaveCount(0);
  const element = await page.locator('iframe.pv-frame').elementHandle();
  await edit(page, (c) => (c.nodes[1].title = [{ lang: 'en', text: 'Renamed step' }]));
  await page.locator('.pv-apply').click();
  await expect(page.locator('.pv-apply')).toHaveCount(0);
  await expect(frame.locator('.mirelto-player-step-title')).toHaveText('Renamed step');
  await expect(frame.locator('textarea')).toBeVisible();
  // The running player took the edited course: the same frame, the student's record and path kept.
  expect(await element!.evaluate((e) => e.isConnected)).toBe(true);
  const s = await store(page);
  expect(s.states.at(-1)).toMatchObject({ currentId: 'f1', history: ['sm1'] });
  expect(s.steps.map((x: Obj) => [x.from, x.to])).toEqual([['sm1', 'f1']]);
  expect(s.screen).toEqual({ cover: false, reviewing: null });
  // And it goes on from there, followed by the editor.
  await frame.locator('textarea').fill('A course on triage.');
  await frame.locator('[data-action="complete"]').first().click();
  await expect.poll(async () => (await store(page)).steps.map((x: Obj) => x.from)).toEqual(['sm1', 'f1', 's1']);
});

test('"Apply changes" after renaming the node the student is on starts the student afresh', async ({ page }) => {
  await openPreview(page);
  const frame = player(page);
  await frame.locator('[data-action="start"]').click();
  await frame.locator('[data-action="complete"]').first().click();
  await expect(frame.locator('textarea')).toBeVisible();
  await edit(page, (c) => {
    c.nodes[1].id = 'f2';
    for (const e of c.edges) {
      if (e.from === 'f1') e.from = 'f2';
      if (e.to === 'f1') e.to = 'f2';
    }
  });
  await page.locator('.pv-apply').click();
  await expect(frame.locator('[data-action="start"]')).toBeVisible();
  await expect.poll(async () => (await store(page)).screen.cover).toBe(true);
  await frame.locator('[data-action="start"]').click();
  await expect(frame.locator('.mirelto-player-step-title')).toHaveText('Welcome');
  await expect.poll(async () => (await store(page)).states.at(-1)).toMatchObject({ currentId: 'sm1', history: [] });
});

test('"Apply changes" while a page is being written: the new course asks again and shows its page', async ({ page }) => {
  await openPreview(page);
  await control('__script', { chat: ['timeout'] });
  await playToJudgement(page);
  const frame = player(page);
  await expect(frame.getByText('Preparing your content')).toBeVisible();
  await edit(page, (c) => (c.nodes[3].title = [{ lang: 'en', text: 'Feedback, edited' }]));
  await page.locator('.pv-apply').click();
  await expect(frame.locator('.mirelto-player-step-title')).toHaveText('Feedback, edited');
  await expect(frame.getByText('AI-written page for the student. The judged level was 2.')).toBeVisible();
  const chats = (await control('__requests')).filter((r: Obj) => r.path === '/api/v1/chat/completions');
  expect(chats).toHaveLength(2);
});

test('the probe opened for a node follows the samples, and shows the keys and the edge of a sent judgement', async ({ page }) => {
  await openPreview(page);
  // What the inspector's "Test judgement" does: the probe dialog with the node's id.
  await page.evaluate(() => (window as any).__mireltoWorkbench.uiStore.setState({ modal: 'probe', probeNode: 's1' }));
  const dialog = page.getByRole('dialog', { name: 'Test judgement — s1' });
  await expect(dialog).toBeVisible();
  const sample = dialog.locator('[data-sample="f1.text"] textarea');
  await sample.fill('Triage for nurses');
  await expect(dialog.locator('[data-probe-body]')).toContainText('"answer": "Triage for nurses"');
  await dialog.getByRole('button', { name: 'Send to the AI' }).click();
  await expect(dialog.locator('[data-probe-result="judged"]')).toContainText('Judged: the keys below would be stored.');
  for (const key of ['s1.clarity', 's1.clarity-confidence', 's1.clarity-points', 's1.total', 's1.percent']) {
    await expect(dialog.locator(`[data-probe-key="${key}"]`)).toBeVisible();
  }
  await expect(dialog.locator('[data-probe-edge]')).toHaveText('→ dm1  (s1.clarity ≥ 1)');
  await page.screenshot({ path: 'test-results/preview/probe.png' });
  const sent = (await control('__requests')).filter((r: Obj) => r.path === '/api/alpha/decisions');
  expect(sent.map((r: Obj) => r.body.state.answer)).toEqual(['Triage for nurses']);
  expect((await store(page)).calls[0]).toMatchObject({ node: 's1', endpoint: 'decisions', ok: true });
});

test("the player follows the editor's theme as it changes, over the system's own", async ({ page }) => {
  await openPreview(page, { prefs: { theme: 'light' } });
  const textColour = () =>
    player(page).locator('html').evaluate((html) => getComputedStyle(html).getPropertyValue('--mirelto-player-text').trim());
  const setTheme = (theme: string) =>
    page.evaluate((theme) => (window as any).__mireltoWorkbench.prefsStore.setState({ theme }), theme);
  const LIGHT = '#17181d';
  const DARK = '#eef0f6';
  await page.emulateMedia({ colorScheme: 'dark' });
  await expect.poll(textColour).toBe(LIGHT);
  await setTheme('dark');
  await expect.poll(textColour).toBe(DARK);
  await page.emulateMedia({ colorScheme: 'light' });
  await expect.poll(textColour).toBe(DARK);
  await setTheme('system');
  await expect.poll(textColour).toBe(LIGHT);
  await page.emulateMedia({ colorScheme: 'dark' });
  await expect.poll(textColour).toBe(DARK);
});

test("the language picker plays the course in the chosen language, and Automatic follows the course's own", async ({ page }) => {
  await openPreview(page);
  const frame = player(page);
  await expect(frame.locator('[data-action="start"]')).toHaveText('Start');
  await page.locator('.pv-lang select').selectOption('pt');
  await expect(frame.locator('[data-action="start"]')).toHaveText('Começar');
  expect((await store(page)).lang).toBe('pt');
  await page.locator('.pv-lang select').selectOption('');
  await expect(frame.locator('[data-action="start"]')).toHaveText('Start');
  expect((await store(page)).lang).toBeNull();
});
