// The inspector in Chromium with the stand-in host: what a teacher does with the
// selected node, an edge's condition, the course information and its languages.
import { expect, test, type Locator, type Page } from '@playwright/test';

const t = (pt: string, en: string) => [
  { lang: 'pt', text: pt },
  { lang: 'en', text: en },
];

export const COURSE = {
  $schema: 'https://mirelto.org/graph/schema/v1/',
  info: {
    'course-id': '3f2b8f0e-9c1d-4b7a-8e2f-1a2b3c4d5e6f',
    'source-language': 'pt',
    'other-languages': ['en'],
    title: t('Frações', 'Fractions'),
    author: 'Ana',
    version: '1.0.0',
    date: '2026-01-05',
    start: 'sm1',
  },
  nodes: [
    { id: 'sm1', type: 'static-md', position: { x: 0, y: 0 }, title: t('Boas-vindas', 'Welcome'), content: { item: t('# Olá\n\nVamos **começar**.', '# Hello\n\nLet us **start**.') } },
    { id: 'sh1', type: 'static-html', position: { x: 260, y: 0 }, title: t('Página', 'Page'), content: { item: t('<p>Olá</p>', '<p>Hello</p>') } },
    { id: 'q1', type: 'quiz', position: { x: 520, y: 0 }, title: t('Teste', 'Quiz'), content: { items: [
      { key: 'half', question: t('Metade de 10?', 'Half of 10?'), options: [
        { value: 'a', label: t('5', '5'), correct: true },
        { value: 'b', label: t('2', '2'), correct: false },
        { value: 'c', label: t('4', '4'), correct: false },
      ] },
    ] } },
    { id: 'dm1', type: 'dynamic-md', position: { x: 780, y: 0 }, title: t('Dica', 'Hint'), content: { prompt: [{ lang: 'pt', text: 'Explique com {{STORAGE: q1.percent}} por cento.' }] } },
    { id: 'dh1', type: 'dynamic-html', position: { x: 1040, y: 0 }, title: t('Cartão', 'Card'), content: { prompt: [{ lang: 'pt', text: 'Faça um cartão.' }], from: 's1' } },
    { id: 'f1', type: 'form', position: { x: 0, y: 200 }, title: t('Redação', 'Essay'), content: {
      instructions: t('Escreva 100 palavras.', 'Write 100 words.'),
      items: [
        { key: 'text', type: 'text-area', label: t('Texto', 'Text'), required: true, 'min-words': 50 },
        { key: 'hobby', type: 'check', label: t('Passatempos', 'Hobbies'), options: [
          { value: 'music', label: t('Música', 'Music') },
          { value: 'sport', label: t('Esporte', 'Sport') },
          { value: 'art', label: t('Arte', 'Art') },
        ] },
      ],
    } },
    { id: 'b1', type: 'bool', position: { x: 260, y: 200 }, title: t('Pronto?', 'Ready?'), content: { question: t('Pronto?', 'Ready?'), default: true } },
    { id: 'c1', type: 'choice', position: { x: 520, y: 200 }, title: t('Estilo', 'Style'), content: {
      state: { answer: '{{STORAGE: q1.half}}' },
      items: [{ key: 'track', instructions: 'Which track fits {{STORAGE: q1.percent}}?', criteria: { visual: 'Diagrams', verbal: null } }],
    } },
    { id: 's1', type: 'score', position: { x: 780, y: 200 }, title: t('Nota', 'Grade'), content: {
      state: { task: 'Write 100 words.', answer: '{{STORAGE: f1.text}}' },
      items: [{ key: 'clarity', instructions: 'How clear is the answer?', criteria: ['Unclear', 'Partly', 'Clear', 'Very clear'] }],
    } },
    { id: 'n1', type: 'noul', position: { x: 1040, y: 200 }, title: t('Pronto', 'Done'), content: {
      state: { answer: ['{{STORAGE: f1.text}}', 'extra'] },
      items: [{ key: 'ready', instructions: 'Is the student ready?', criteria: { true: 'Explains it', false: 'Does not' } }],
    } },
  ],
  edges: [
    { from: 'sm1', to: 'q1' },
    { from: 'q1', to: 'dm1', when: { and: [{ key: 'q1.percent', operator: 'gte', value: 70 }, { key: 'b1.answer', operator: 'eq', value: true }] } },
    { from: 'q1', to: 'sh1' },
    { from: 'dm1', to: 'f1' },
    { from: 'f1', to: 's1' },
    { from: 's1', to: 'dh1', when: { key: 's1.clarity', operator: 'gte', value: 2 } },
    { from: 's1', to: 'b1' },
  ],
};

const PATH = '/home/ana/fractions.mgf';

async function open(page: Page, course: unknown = COURSE) {
  await page.addInitScript(
    ([path, text]) => {
      (window as any).__mireltoSeed = { files: { [path]: text }, openedFiles: [path], prefs: { uiLang: 'en' } };
    },
    [PATH, JSON.stringify(course, null, 2)] as const,
  );
  await page.goto('/index.html');
  await expect(page.getByRole('tab', { name: 'fractions.mgf' })).toBeVisible();
  await expect(mapNode(page, 'sm1')).toBeVisible({ timeout: 15000 });
  await page.getByRole('button', { name: 'Show/hide the sidebar' }).click();
  // The graph fits the stage beside the open inspector, so every node can be clicked.
  await page.evaluate(() => (window as any).__mireltoWorkbench.docOps.fit());
  await expect(mapNode(page, 'n1')).toBeInViewport();
  return page.getByRole('region', { name: 'Inspector' });
}

const mapNode = (page: Page, id: string) => page.locator(`.react-flow__node[data-id="${id}"]`);

/** Selects a node as a teacher does: a click on its card or diamond on the Map. */
async function pick(page: Page, id: string) {
  // A click while the view is still settling from its fit can miss the card: click again until it is selected.
  await expect(async () => {
    await mapNode(page, id).click();
    await expect(page.locator(`.insp-node[data-node="${id}"]`)).toBeVisible({ timeout: 1500 });
  }).toPass({ timeout: 15000 });
}

const select = (page: Page, nodes: string[], edge: number | null = null) =>
  page.evaluate(([n, e]) => (window as any).__mireltoWorkbench.docOps.select({ nodes: n, edge: e }), [nodes, edge] as const);
const course = (page: Page) => page.evaluate(() => (window as any).__mireltoWorkbench.documentStore.getState().course);
const undo = (page: Page) => page.evaluate(() => (window as any).__mireltoWorkbench.docOps.undo());

async function section(panel: Locator, title: string | RegExp) {
  return panel.locator('.insp-section').filter({ has: panel.page().locator('.insp-section-title', { hasText: title }) });
}

test('the panel follows the selection: course info, one node, several nodes, an edge', async ({ page }) => {
  const panel = await open(page);
  await expect(panel.getByText('Course information')).toBeVisible();
  await expect(panel.getByLabel('Course title (pt)')).toHaveValue('Frações');
  await pick(page, 'b1');
  await expect(panel.getByLabel('id', { exact: true })).toHaveValue('b1');
  await mapNode(page, 'q1').click({ modifiers: ['Shift'] });
  await expect(panel).toHaveText(/^2 nodes selected. /);
  await page.locator('.cv-pill[data-edge="5"]').click();
  await expect(panel.getByText('Edge', { exact: true })).toBeVisible();
  await expect(panel.getByRole('button', { name: /^s1 — Nota/ })).toBeVisible();
  await select(page, ['gone']);
  await expect(panel.getByText('Course information')).toBeVisible();
  await pick(page, 'sm1');
  await page.locator('.react-flow__pane').click({ position: { x: 8, y: 8 } });
  await expect(panel.getByText('Course information')).toBeVisible();
});

test('renaming q1 to q5 rewrites every reference; a taken id or a wrong prefix is refused', async ({ page }) => {
  const panel = await open(page);
  await pick(page, 'q1');
  const id = panel.getByLabel('id', { exact: true });
  await id.fill('s3');
  await expect(panel.getByText('Use the prefix q followed by a free number.')).toBeVisible();
  await expect(panel.getByRole('button', { name: 'Rename' })).toBeDisabled();
  await id.fill('q07');
  await expect(panel.getByRole('button', { name: 'Rename' })).toBeEnabled();
  await id.fill('q5');
  await panel.getByRole('button', { name: 'Rename' }).click();
  await expect(panel.locator('.insp-node')).toHaveAttribute('data-node', 'q5');
  // The Map follows: the node under its new id, selected, and the edge label with the new key.
  await expect(mapNode(page, 'q5')).toBeVisible();
  await expect(mapNode(page, 'q1')).toHaveCount(0);
  await expect(mapNode(page, 'q5')).toHaveClass(/selected/);
  await expect(page.locator('.cv-pill[data-edge="1"]')).toContainText('q5.percent ≥ 70');
  const c = await course(page);
  expect(c.nodes.map((n: any) => n.id)).toContain('q5');
  expect(c.nodes.find((n: any) => n.id === 'dm1').content.prompt[0].text).toBe('Explique com {{STORAGE: q5.percent}} por cento.');
  expect(c.nodes.find((n: any) => n.id === 'c1').content.state.answer).toBe('{{STORAGE: q5.half}}');
  expect(c.nodes.find((n: any) => n.id === 'c1').content.items[0].instructions).toBe('Which track fits {{STORAGE: q5.percent}}?');
  expect(c.edges[1]).toMatchObject({ from: 'q5', when: { and: [{ key: 'q5.percent' }, { key: 'b1.answer' }] } });
  expect(c.edges[0].to).toBe('q5');
  // One undo step brings every reference back.
  await undo(page);
  expect((await course(page)).edges[1].when.and[0].key).toBe('q1.percent');
});

test('typing a title is one undo step per field; a pause of more than 900 ms starts the next', async ({ page }) => {
  // The page's clock stands still while typing, so coalescing does not depend on how fast this machine is.
  await page.clock.install();
  const panel = await open(page);
  await pick(page, 'sm1');
  await page.clock.pauseAt(Date.now() + 60_000);
  const title = panel.getByLabel('Title (pt)');
  await title.click();
  await title.press('End');
  await title.pressSequentially(' novo');
  await page.clock.fastForward(1000);
  await title.pressSequentially('!');
  await expect(title).toHaveValue('Boas-vindas novo!');
  const tabs = panel.getByRole('tablist', { name: 'Title' });
  await tabs.getByRole('tab', { name: 'en' }).click();
  await expect(panel.getByLabel('Title (en)')).toHaveAttribute('placeholder', 'Boas-vindas novo!');
  await undo(page);
  await tabs.getByRole('tab', { name: 'pt ★' }).click();
  await expect(panel.getByLabel('Title (pt)')).toHaveValue('Boas-vindas novo');
  await undo(page);
  await expect(panel.getByLabel('Title (pt)')).toHaveValue('Boas-vindas');
});

test('quiz: the correct radio, a new option takes the next letter, never fewer than two options', async ({ page }) => {
  const panel = await open(page);
  await pick(page, 'q1');
  await panel.getByRole('button', { name: '+ Add option' }).click();
  let c = await course(page);
  const q = () => c.nodes.find((n: any) => n.id === 'q1').content.items[0];
  expect(q().options.map((o: any) => o.value)).toEqual(['a', 'b', 'c', 'd']);
  expect(q().options[3]).toEqual({ value: 'd', label: [{ lang: 'pt', text: '' }, { lang: 'en', text: '' }], correct: false });
  await panel.locator('.insp-option').nth(2).getByRole('radio').check();
  c = await course(page);
  expect(q().options.map((o: any) => o.correct)).toEqual([false, false, true, false]);
  await expect(panel.locator('.insp-option.correct')).toHaveCount(1);
  for (let i = 0; i < 2; i++) await panel.locator('.insp-option').last().getByRole('button', { name: 'Remove' }).click();
  await expect(panel.locator('.insp-option')).toHaveCount(2);
  await expect(panel.locator('.insp-option').first().getByRole('button', { name: 'Remove' })).toHaveCount(0);
});

test('form: check → text area drops the options; back to check gives a and b', async ({ page }) => {
  const panel = await open(page);
  await pick(page, 'f1');
  const field = panel.locator('.insp-item').nth(1);
  await expect(field.locator('.insp-section-title')).toHaveText('Field 2 · hobby');
  await field.getByLabel('Field type').selectOption('text-area');
  let c = await course(page);
  expect(c.nodes.find((n: any) => n.id === 'f1').content.items[1]).toEqual({ key: 'hobby', type: 'text-area', label: (COURSE.nodes[5].content as any).items[1].label });
  await expect(field.getByLabel('Minimum words')).toBeVisible();
  await field.getByLabel('Field type').selectOption('check');
  c = await course(page);
  expect(c.nodes.find((n: any) => n.id === 'f1').content.items[1].options).toEqual([
    { value: 'a', label: [{ lang: 'pt', text: '' }, { lang: 'en', text: '' }] },
    { value: 'b', label: [{ lang: 'pt', text: '' }, { lang: 'en', text: '' }] },
  ]);
  // A key that breaks the pattern is written as typed and shown invalid.
  const key = field.getByLabel('Key', { exact: true });
  await key.fill('Bad Key');
  await expect(key).toHaveClass(/invalid/);
  expect((await course(page)).nodes.find((n: any) => n.id === 'f1').content.items[1].key).toBe('Bad Key');
});

test('score: points per level on a four-level scale default to 0, 33, 67, 100', async ({ page }) => {
  const panel = await open(page);
  await pick(page, 's1');
  await panel.getByLabel('Points per level').check();
  const c = await course(page);
  expect(c.nodes.find((n: any) => n.id === 's1').content.items[0].points).toEqual([0, 33, 67, 100]);
  await expect(panel.getByLabel('Points per level 2', { exact: true })).toHaveValue('67');
  await expect(panel.getByText('The level runs from 0 to 3 and is not a whole number')).toBeVisible();
});

test('edge editor: inverting a group, De Morgan', async ({ page }) => {
  const panel = await open(page);
  await pick(page, 'q1');
  const outgoing = await section(panel, 'Edges leaving this node');
  await expect(outgoing.locator('.insp-edge')).toHaveCount(2);
  await expect(outgoing.locator('.insp-edge').first()).toContainText('q1.percent ≥ 70 ∧ b1.answer = true');
  await outgoing.locator('.insp-edge-link').first().click();
  await expect(panel.getByText('Condition (when)')).toBeVisible();
  await panel.getByRole('button', { name: 'invert' }).click();
  // Each click reaches the course through the store's update; wait for it rather than read at once.
  const when = async () => (await course(page)).edges[1].when;
  await expect.poll(when).toEqual({ or: [{ key: 'q1.percent', operator: 'lt', value: 70 }, { key: 'b1.answer', operator: 'ne', value: true }] });
  await expect(panel.getByRole('radio', { name: 'OR' })).toHaveAttribute('aria-checked', 'true');
  // A member removed leaves a one-member group: the warning and "unwrap".
  await panel.locator('.cond-row').nth(1).getByRole('button', { name: 'Remove' }).click();
  await expect(panel.getByText('A group needs at least two conditions.')).toBeVisible();
  await panel.getByRole('button', { name: 'unwrap' }).click();
  await expect.poll(when).toEqual({ key: 'q1.percent', operator: 'lt', value: 70 });
  // Changing the key to a bool one gives eq true.
  await panel.getByLabel('key').selectOption('b1.answer');
  await expect.poll(when).toEqual({ key: 'b1.answer', operator: 'eq', value: true });
});

test('a level compared above its top shows the warning naming the maximum', async ({ page }) => {
  const panel = await open(page);
  await page.locator('.cv-pill[data-edge="5"]').click();
  await panel.getByLabel('value').fill('4');
  await expect(panel.getByText('This level runs from 0 to 3; the value is never reached.')).toBeVisible();
  expect((await course(page)).edges[5].when.value).toBe(4);
});

test('languages dialog: adding fr reads 0/total; renaming pt to pt-BR changes the source', async ({ page }) => {
  const panel = await open(page);
  await panel.getByRole('button', { name: 'Course languages…' }).click();
  const dialog = page.getByRole('dialog', { name: 'Course languages' });
  await expect(dialog.getByLabel('Search: ISO 639-1 code or name')).toBeFocused();
  const source = dialog.locator('tr[data-lang="pt"]');
  await expect(source.getByRole('button', { name: 'Make source' })).toHaveCount(0);
  await expect(source.getByRole('button', { name: 'Remove language' })).toHaveCount(0);
  await dialog.getByLabel('Search: ISO 639-1 code or name').fill('fra');
  await dialog.getByRole('button', { name: /^fr Français$/ }).click();
  const fr = dialog.locator('tr[data-lang="fr"]');
  const total = await dialog.locator('tr[data-lang="pt"] .lang-coverage').textContent();
  await expect(fr.locator('.lang-coverage')).toHaveText(`0/${total!.split('/')[1]}`);
  await expect(fr).toContainText('Français');

  await source.getByRole('button', { name: 'Rename' }).click();
  const ask = page.getByRole('alertdialog', { name: 'Rename' });
  await ask.getByRole('textbox').fill('pt-BR');
  await ask.getByRole('button', { name: 'OK' }).click();
  await expect(dialog.locator('tr[data-lang="pt-BR"]')).toContainText('source');
  const c = await course(page);
  expect(c.info['source-language']).toBe('pt-BR');
  expect(c.info.title[0]).toEqual({ lang: 'pt-BR', text: 'Frações' });
  // A code the course already has does nothing.
  await dialog.locator('tr[data-lang="en"]').getByRole('button', { name: 'Rename' }).click();
  await page.getByRole('alertdialog', { name: 'Rename' }).getByRole('textbox').fill('fr');
  await page.getByRole('alertdialog', { name: 'Rename' }).getByRole('button', { name: 'OK' }).click();
  expect((await course(page)).info['other-languages']).toEqual(['en', 'fr']);
});

test('prompt completion: typing {{sto opens the keys, Enter inserts one', async ({ page }) => {
  const panel = await open(page);
  await pick(page, 'dm1');
  const prompt = panel.getByLabel('Prompt (pt)');
  await prompt.click();
  await prompt.press('End');
  await prompt.pressSequentially(' {{sto');
  const list = panel.getByRole('listbox');
  await expect(list.getByRole('option')).toHaveCount(12);
  await expect(list.getByRole('option').first()).toHaveAttribute('aria-selected', 'true');
  // The node's own keys are not offered.
  await expect(list).not.toContainText('dm1.text');
  await prompt.pressSequentially('RAGE: f1');
  await expect(list.getByRole('option')).toHaveText(['f1.text text', 'f1.hobby [music, sport, art]']);
  await prompt.press('ArrowDown');
  await prompt.press('Enter');
  await expect(list).toHaveCount(0);
  const text = (await course(page)).nodes.find((n: any) => n.id === 'dm1').content.prompt[0].text;
  expect(text).toBe('Explique com {{STORAGE: q1.percent}} por cento. {{STORAGE: f1.hobby}}');
  await prompt.pressSequentially('!');
  await expect(prompt).toHaveValue(text + '!');
});

test('the panel is resized by its grip and the width is saved', async ({ page }) => {
  await open(page);
  const grip = page.locator('[data-panel="inspector"] > .wb-grip');
  const box = (await grip.boundingBox())!;
  await page.mouse.move(box.x + 3, box.y + 200);
  await page.mouse.down();
  await page.mouse.move(box.x + 3 - 100, box.y + 200, { steps: 5 });
  await page.mouse.up();
  await expect.poll(() => page.evaluate(() => (window as any).__mireltoWorkbench.prefsStore.getState().sidebar.inspector)).toBe(520);
});

for (const id of ['sm1', 'sh1', 'dm1', 'dh1', 'q1', 'f1', 'b1', 'c1', 's1', 'n1']) {
  test(`screenshot of the ${id} inspector`, async ({ page }) => {
    await page.setViewportSize({ width: 1280, height: 1600 });
    const panel = await open(page);
    await pick(page, id);
    await panel.screenshot({ path: `test-results/inspector/${id}.png` });
  });
}

test('screenshots of the course information, an edge and the languages dialog', async ({ page }) => {
  await page.setViewportSize({ width: 1280, height: 1600 });
  const panel = await open(page);
  await expect(panel.getByText('Course information')).toBeVisible();
  await panel.screenshot({ path: 'test-results/inspector/course-info.png' });
  await page.locator('.cv-pill[data-edge="1"]').click();
  await expect(panel.getByText('Condition (when)')).toBeVisible();
  await panel.screenshot({ path: 'test-results/inspector/edge.png' });
  await page.locator('.react-flow__pane').click({ position: { x: 8, y: 8 } });
  await panel.getByRole('button', { name: 'Course languages…' }).click();
  const dialog = page.getByRole('dialog', { name: 'Course languages' });
  await dialog.getByLabel('Search: ISO 639-1 code or name').fill('por');
  await expect(dialog.locator('.lang-chip')).toHaveCount(1);
  await dialog.screenshot({ path: 'test-results/inspector/languages.png' });
});

test('compare mode shows two languages side by side; previews are sanitised, HTML only in a scripts-only frame', async ({ page }) => {
  const withScript = structuredClone(COURSE);
  withScript.nodes[0].content.item![0].text = '**bold** <img src=x onerror="window.__hacked=1"><script>window.__hacked=2</script>';
  const panel = await open(page, withScript);
  await pick(page, 'sm1');
  const title = panel.locator('.insp-localized').nth(0);
  await expect(title.locator('.insp-label').first()).toHaveText('Title');
  await title.getByRole('button', { name: 'compare languages' }).click();
  await expect(panel.getByLabel('Title (pt)')).toHaveValue('Boas-vindas');
  await expect(panel.getByLabel('Title (en)')).toHaveValue('Welcome');
  await title.getByRole('button', { name: 'compare languages' }).click();
  await expect(panel.getByLabel('Title (en)')).toHaveCount(0);

  const content = panel.locator('.insp-localized').nth(1);
  await expect(content.locator('.insp-label').first()).toHaveText('Content');
  await content.getByRole('button', { name: 'preview' }).click();
  await expect(content.locator('.insp-md strong')).toHaveText('bold');
  await expect(content.locator('.insp-md script')).toHaveCount(0);
  expect(await content.locator('.insp-md img').getAttribute('onerror')).toBeNull();
  expect(await page.evaluate(() => (window as any).__hacked)).toBeUndefined();

  // Option labels, too, compare their languages.
  await pick(page, 'q1');
  const option = panel.locator('.insp-option').nth(1);
  await option.getByRole('button', { name: 'compare languages' }).click();
  await expect(option.getByLabel('Label 2 (pt)')).toBeVisible();
  await expect(option.getByLabel('Label 2 (en)')).toHaveValue('2');

  await pick(page, 'sh1');
  await panel.getByRole('button', { name: 'preview' }).click();
  const frame = panel.locator('iframe.insp-html-preview');
  await expect(frame).toHaveAttribute('sandbox', 'allow-scripts');
  await expect(frame).not.toHaveAttribute('src', 'about:blank');
  await expect(page.frameLocator('iframe.insp-html-preview').locator('p')).toHaveText('Olá');
});

test('a course with one language has no compare tool and no language tabs', async ({ page }) => {
  const single = structuredClone(COURSE);
  single.info['other-languages'] = [];
  const panel = await open(page, single);
  await pick(page, 'b1');
  await expect(panel.getByLabel('Title (pt)')).toBeVisible();
  await expect(panel.getByRole('button', { name: 'compare languages' })).toHaveCount(0);
  await expect(panel.getByRole('tab')).toHaveCount(0);
});

test('"Test judgement" opens the judgement probe for the node; it is only on judgement nodes', async ({ page }) => {
  const panel = await open(page);
  await pick(page, 'q1');
  await expect(panel.getByRole('button', { name: '⚗ Test judgement' })).toHaveCount(0);
  await pick(page, 's1');
  await panel.getByRole('button', { name: '⚗ Test judgement' }).click();
  await expect(page.getByRole('dialog', { name: 'Test judgement' })).toBeVisible();
  expect(await page.evaluate(() => (window as any).__mireltoWorkbench.uiStore.getState().probeNode)).toBe('s1');
});
