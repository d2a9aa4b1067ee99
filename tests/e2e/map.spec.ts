// The Map in Chromium with the stand-in host: drawing, connecting, deleting,
// moving, cut/copy/paste, inserting, automatic layout in its worker, and how a
// real course looks in the light and dark themes.
import { expect, test, type Page } from '@playwright/test';
import { check } from '../../checker';
import { generateCourse } from '../fixtures/courses';

type Obj = Record<string, any>;

const info = (extra: Obj = {}) => ({
  'course-id': '3f2b8f0e-9c1d-4b7a-8e2f-1a2b3c4d5e6f',
  'source-language': 'en',
  'other-languages': [],
  title: [{ lang: 'en', text: 'Map course' }],
  author: 'Ana',
  version: '1.0.0',
  date: '2026-01-05',
  start: 'sm1',
  ...extra,
});

const text = (t: string) => [{ lang: 'en', text: t }];

const quizCourse = (): Obj => ({
  info: info(),
  nodes: [
    { id: 'sm1', type: 'static-md', position: { x: 0, y: 0 }, title: text('Welcome'), content: { item: text('Read this first.') } },
    {
      id: 'q1',
      type: 'quiz',
      position: { x: 300, y: 0 },
      title: text('Check'),
      content: { questions: [{ text: text('Two and two?'), options: [{ text: text('4'), correct: true }, { text: text('5') }] }] },
    },
    { id: 'b1', type: 'bool', position: { x: 600, y: 0 }, title: text('Again?'), content: { question: text('Once more?') } },
    { id: 'sm2', type: 'static-md', position: { x: 600, y: 200 }, title: text('The end'), content: { item: text('Done.') } },
  ],
  edges: [
    { from: 'sm1', to: 'q1' },
    { from: 'q1', to: 'b1', when: { key: 'q1.percent', operator: 'gte', value: 50 } },
    { from: 'q1', to: 'sm2' },
  ],
});

async function open(page: Page, files: Record<string, Obj | string>, extra: Obj = {}) {
  const seeded: Record<string, string> = {};
  for (const [path, c] of Object.entries(files)) seeded[path] = typeof c === 'string' ? c : JSON.stringify(c, null, 2) + '\n';
  await page.addInitScript(
    ([files, opened, prefs, key]) => {
      (window as any).__mireltoSeed = { files, openedFiles: opened, prefs, key: key ?? undefined };
    },
    [seeded, Object.keys(files), { uiLang: 'en', ...extra.prefs }, extra.key ?? null] as const,
  );
  await page.goto('/index.html');
  if (extra.drawn === false) await expect(page.locator('.react-flow__viewport')).toBeAttached({ timeout: 15000 });
  else {
    await expect(page.locator('.react-flow__node-card, .react-flow__node-diamond').first()).toBeVisible({ timeout: 15000 });
    if (extra.settle === false) return;
    // A first layout fits the view once written: gestures aimed before it has moved would miss.
    await expect
      .poll(() =>
        page.evaluate(() => performance.getEntriesByName('mirelto-layout-requested').length === 0 || performance.getEntriesByName('mirelto-layout-fit').length > 0),
      )
      .toBe(true);
    await settled(page);
  }
}

/** Holds back the layout engine's script until the returned function is called: a layout stays pending meanwhile. */
async function holdEngine(page: Page): Promise<() => void> {
  let release!: () => void;
  const released = new Promise<void>((resolve) => (release = resolve));
  await page.context().route(/elk-worker/, async (route) => {
    await released;
    await route.continue();
  });
  return release;
}

/** The place a drawn node has on the canvas, read from its transform. */
async function drawnAt(page: Page, id: string) {
  const transform = await node(page, id).evaluate((el) => (el as HTMLElement).style.transform);
  const m = /translate\(([-\d.e]+)px, ?([-\d.e]+)px\)/.exec(transform);
  if (!m) throw new Error('no node transform: ' + transform);
  return { x: Number(m[1]), y: Number(m[2]) };
}

const doc = (page: Page) => page.evaluate(() => (window as any).__mireltoWorkbench.documentStore.getState());
const courseOf = (page: Page) => page.evaluate(() => (window as any).__mireltoWorkbench.documentStore.getState().course);
const node = (page: Page, id: string) => page.locator(`.react-flow__node[data-id="${id}"]`);

test('a real 60-node course on the Map, light and dark', async ({ page }) => {
  test.setTimeout(90_000);
  const course = generateCourse({ nodes: 60, sections: 3, langs: ['en', 'pt'] });
  await page.setViewportSize({ width: 1440, height: 900 });
  await open(page, { '/home/ana/plants.mgf': course }, { prefs: { theme: 'light' } });
  // Sections as frames, judgement diamonds, cards with their problem badges, edge pills.
  await expect(page.locator('.react-flow__node-section').first()).toBeVisible();
  await expect(page.locator('.cv-diamond').first()).toBeVisible();
  await expect(page.locator('.cv-pill').first()).toBeVisible();
  await expect(page.getByRole('group', { name: 'Course graph' }).or(page.locator('[aria-label="Course graph"]'))).toBeVisible();
  await page.waitForTimeout(600);
  await page.screenshot({ path: 'test-results/map/map-60-light.png' });
  await page.evaluate(() => (window as any).__mireltoWorkbench.savePrefs({ theme: 'dark' }));
  await page.waitForTimeout(300);
  await page.screenshot({ path: 'test-results/map/map-60-dark.png' });
});

const handle = (page: Page, id: string, side: 'left' | 'right') => node(page, id).locator(`.react-flow__handle-${side}`);
const positions = (c: Obj) => Object.fromEntries(c.nodes.map((n: Obj) => [n.id, n.position]));

async function dragBetween(page: Page, from: { x: number; y: number }, to: { x: number; y: number }) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move((from.x + to.x) / 2, (from.y + to.y) / 2, { steps: 5 });
  await page.mouse.move(to.x, to.y, { steps: 5 });
  await page.mouse.up();
}

async function centre(loc: ReturnType<Page['locator']>) {
  const box = (await loc.boundingBox())!;
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

test('draws cards, diamonds and edge labels; connecting from a quiz with a fallback adds "q1.score ≥ 1" and selects it', async ({ page }) => {
  await open(page, { '/home/ana/quiz.mgf': quizCourse() });
  await expect(node(page, 'q1')).toContainText('Check');
  await expect(node(page, 'sm1').locator('.cv-start')).toHaveAttribute('title', 'Course start');
  await expect(page.locator('.cv-pill[data-edge="1"]')).toContainText('q1.percent ≥ 50');
  await expect(page.locator('.cv-pill[data-edge="2"]')).toContainText('else');
  // The only edge of sm1 is a fallback: no label at all.
  await expect(page.locator('.cv-pill[data-edge="0"]')).toHaveCount(0);

  await dragBetween(page, await centre(handle(page, 'q1', 'right')), await centre(node(page, 'sm2')));
  await expect.poll(async () => (await courseOf(page)).edges).toEqual([
    { from: 'sm1', to: 'q1' },
    { from: 'q1', to: 'b1', when: { key: 'q1.percent', operator: 'gte', value: 50 } },
    { from: 'q1', to: 'sm2', when: { key: 'q1.score', operator: 'gte', value: 1 } },
    { from: 'q1', to: 'sm2' },
  ]);
  expect((await doc(page)).selection).toEqual({ nodes: [], edge: 2 });
  await expect(page.locator('.cv-pill[data-edge="2"]')).toContainText('q1.score ≥ 1');
  await expect(page.locator('.cv-pill[data-edge="2"]')).toHaveClass(/selected/);
});

test('copy q1 and b1, paste: q2 and b2 with the rewritten condition, 60/60 away; Ctrl+A, Delete, Ctrl+Z', async ({ page }) => {
  await open(page, { '/home/ana/quiz.mgf': quizCourse() });
  await node(page, 'q1').click();
  await node(page, 'b1').click({ modifiers: ['Shift'] });
  await expect.poll(async () => (await doc(page)).selection.nodes).toEqual(['q1', 'b1']);
  await page.keyboard.press('Control+c');
  await page.keyboard.press('Control+v');
  await expect.poll(async () => (await courseOf(page)).nodes.map((n: Obj) => n.id)).toEqual(['sm1', 'q1', 'b1', 'sm2', 'q2', 'b2']);
  const c = await courseOf(page);
  expect(c.edges.slice(3)).toEqual([{ from: 'q2', to: 'b2', when: { key: 'q2.percent', operator: 'gte', value: 50 } }]);
  expect(positions(c)).toMatchObject({ q2: { x: 360, y: 60 }, b2: { x: 660, y: 60 } });
  expect((await doc(page)).selection.nodes).toEqual(['q2', 'b2']);
  await expect(node(page, 'q2')).toHaveClass(/selected/);

  await page.keyboard.press('Control+a');
  await expect.poll(async () => (await doc(page)).selection.nodes.length).toBe(6);
  await page.keyboard.press('Delete');
  await expect(page.locator('.react-flow__node-card, .react-flow__node-diamond')).toHaveCount(0);
  await page.keyboard.press('Control+z');
  await expect(page.locator('.react-flow__node-card, .react-flow__node-diamond')).toHaveCount(6);
});

test('pasting into a course with other languages reconciles them; a text that holds no nodes is refused and said so', async ({ page, context }) => {
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  const spanish = quizCourse();
  spanish.info['source-language'] = 'es';
  spanish.nodes = [{ id: 'sm1', type: 'static-md', position: { x: 0, y: 0 }, title: [{ lang: 'es', text: 'Hola' }], content: { item: [{ lang: 'es', text: 'Texto' }] } }];
  spanish.edges = [];
  const target = quizCourse();
  target.info['other-languages'] = ['pt'];
  await open(page, { '/home/ana/es.mgf': spanish, '/home/ana/target.mgf': target });
  await page.getByRole('tab', { name: 'es.mgf' }).click();
  await node(page, 'sm1').click();
  await page.getByRole('button', { name: 'Copy nodes' }).click();
  await page.getByRole('tab', { name: 'target.mgf' }).click();
  await expect(node(page, 'q1')).toBeVisible();
  await page.getByRole('button', { name: 'Paste nodes' }).click();
  await expect.poll(async () => (await courseOf(page)).nodes.map((n: Obj) => n.id)).toContain('sm3');
  const pasted = (await courseOf(page)).nodes.find((n: Obj) => n.id === 'sm3');
  expect(pasted.title).toEqual([{ lang: 'en', text: 'Hola' }, { lang: 'pt', text: '' }]);
  // Placed in the middle of what the canvas shows, and selected.
  await expect(node(page, 'sm3')).toBeInViewport();
  await expect(node(page, 'sm3')).toHaveClass(/selected/);

  const before = await doc(page);
  await page.evaluate(() => navigator.clipboard.writeText('just some words'));
  await page.getByRole('button', { name: 'Paste nodes' }).click();
  await expect(page.getByRole('status')).toContainText('Nothing to paste');
  const after = await doc(page);
  expect(after.course).toEqual(before.course);
  expect(after.past.length).toBe(before.past.length);
});

test('a course that never had positions is laid out on open in the worker: clean, and Undo does nothing', async ({ page }) => {
  const course = generateCourse({ nodes: 24, sections: 2, positioned: false });
  await open(page, { '/home/ana/fresh.mgf': course });
  await expect.poll(async () => (await courseOf(page)).nodes.every((n: Obj) => n.position), { timeout: 15000 }).toBe(true);
  const d = await doc(page);
  expect(d.course === d.savedCourse || JSON.stringify(d.course) === JSON.stringify(d.savedCourse)).toBe(true);
  expect(d.past).toEqual([]);
  expect(d.layoutRequested).toBe(0);
  await expect(page.getByRole('tab', { name: 'fresh.mgf' })).not.toHaveClass(/dirty/);
  await expect(page.getByRole('button', { name: 'Undo' })).toBeDisabled();
  // Section 2 lies entirely right of section 1.
  const c = await courseOf(page);
  const width = (n: Obj) => (['choice', 'score', 'noul'].includes(n.type) ? 120 : 220);
  const s1 = c.nodes.filter((n: Obj) => (n.section ?? 1) === 1).map((n: Obj) => n.position.x + width(n));
  const s2 = c.nodes.filter((n: Obj) => n.section === 2).map((n: Obj) => n.position.x);
  expect(Math.min(...s2)).toBeGreaterThanOrEqual(Math.max(...s1) + 110);
  // The worker did the work: the page loaded the engine as a worker script.
  const workers = await page.evaluate(() => performance.getEntriesByType('resource').filter((e) => /elk-worker/.test(e.name)).length);
  expect(workers).toBeGreaterThan(0);
});

test('a course that never had positions is drawn once its layout has landed, where the layout put it, and then fitted', async ({ page }) => {
  const release = await holdEngine(page);
  const course = generateCourse({ nodes: 24, sections: 2, positioned: false });
  await open(page, { '/home/ana/fresh.mgf': course }, { drawn: false });
  // Pending: the opening fit is left to the layout, and no card is drawn at a grid slot.
  await expect.poll(async () => (await doc(page)).focus).toBeNull();
  expect((await doc(page)).layoutRequested).not.toBe(0);
  expect(await settled(page)).toEqual({ x: 0, y: 0, zoom: 1 });
  await expect(page.locator('.react-flow__node')).toHaveCount(0);
  await expect(page.locator('.react-flow__edge')).toHaveCount(0);
  await expect(page.getByRole('status')).toHaveText('Laying out the course…');

  release();
  await expect(page.locator('.react-flow__node-card').first()).toBeVisible({ timeout: 15000 });
  await expect(page.getByRole('status')).toHaveCount(0);
  const c = await courseOf(page);
  expect(c.nodes.every((n: Obj) => n.position)).toBe(true);
  // Fitted 80 ms after the write: the two blocks do not fit at zoom 1.
  await expect.poll(async () => (await viewport(page)).zoom).toBeLessThan(1);
  for (const n of c.nodes.slice(0, 3)) expect(await drawnAt(page, n.id)).toEqual(n.position);
  await expect(page.locator('.react-flow__edge').first()).toBeAttached();
});

test('a layout that fails draws the course at its grid slots, fits it, and says so; nothing changes', async ({ page }) => {
  await page.context().route(/elk-worker/, (route) =>
    route.fulfill({ contentType: 'text/javascript', body: "throw new Error('the engine is broken');" }),
  );
  const course = generateCourse({ nodes: 24, sections: 2, positioned: false });
  await open(page, { '/home/ana/fresh.mgf': course }, { drawn: false });
  await expect(page.getByRole('status')).toContainText('Auto layout failed');
  await expect(page.getByRole('status')).toContainText('the engine is broken');
  const ids = course.nodes.map((n: Obj) => n.id);
  expect(await drawnAt(page, ids[0])).toEqual({ x: 0, y: 0 });
  expect(await drawnAt(page, ids[7])).toEqual({ x: 260, y: 160 });
  await expect.poll(async () => (await viewport(page)).zoom).toBeLessThan(1);
  const d = await doc(page);
  expect(d.layoutRequested).toBe(0);
  expect(d.past).toEqual([]);
  expect(d.course.nodes.some((n: Obj) => n.position)).toBe(false);
  await expect(page.getByRole('tab', { name: 'fresh.mgf' })).not.toHaveClass(/dirty/);
});

test('a file with some positions missing is laid out as one undo step; undo after a drag restores every moved node', async ({ page }) => {
  const release = await holdEngine(page);
  const course = quizCourse();
  delete course.nodes[2].position;
  await open(page, { '/home/ana/partial.mgf': course }, { settle: false });
  // Pending: the placed nodes are drawn where they are, the other at its grid slot; the fit waits for the layout.
  await expect.poll(async () => (await doc(page)).focus).toBeNull();
  expect(await settled(page)).toEqual({ x: 0, y: 0, zoom: 1 });
  expect(await drawnAt(page, 'q1')).toEqual({ x: 300, y: 0 });
  expect(await drawnAt(page, 'b1')).toEqual({ x: 520, y: 0 });
  expect((await doc(page)).past.length).toBe(0);
  release();
  await expect.poll(async () => (await doc(page)).past.length, { timeout: 15000 }).toBe(1);
  // The fit that follows the layout moves the canvas: let it end before pointing at nodes.
  await page.waitForFunction(() => performance.getEntriesByName('mirelto-layout-fit').length > 0);
  await settled(page);
  const laidOut = await courseOf(page);
  expect(laidOut.nodes.every((n: Obj) => n.position)).toBe(true);
  await expect(page.getByRole('tab', { name: 'partial.mgf' })).toHaveClass(/dirty/);

  // Drag two selected nodes together.
  await node(page, 'sm1').click();
  await node(page, 'q1').click({ modifiers: ['Shift'] });
  const from = await centre(node(page, 'q1').locator('.cv-head'));
  await dragBetween(page, from, { x: from.x + 120, y: from.y + 90 });
  await expect.poll(async () => (await doc(page)).past.length).toBe(2);
  const moved = await courseOf(page);
  expect(moved.nodes[0].position).not.toEqual(laidOut.nodes[0].position);
  expect(moved.nodes[1].position).not.toEqual(laidOut.nodes[1].position);
  await page.keyboard.press('Control+z');
  await expect.poll(async () => positions(await courseOf(page))).toEqual(positions(laidOut));
});

test('the insert palette inserts on click and by dragging onto the graph; the Insert menu event works', async ({ page }) => {
  await open(page, { '/home/ana/quiz.mgf': quizCourse() });
  await page.getByRole('button', { name: 'Insert node' }).click();
  const palette = page.getByRole('menu', { name: 'Insert node' });
  await expect(palette.getByRole('group', { name: 'AI judgements' })).toContainText('Score (AI)');
  await expect(palette).toContainText('Click to insert, or drag onto the graph.');
  await palette.getByRole('menuitem', { name: 'Quiz' }).click();
  await expect(palette).toHaveCount(0);
  await expect.poll(async () => (await doc(page)).selection.nodes).toEqual(['q2']);
  await expect(node(page, 'q2')).toBeVisible();

  await page.getByRole('button', { name: 'Insert node' }).click();
  const pane = page.locator('.react-flow__pane');
  const box = (await pane.boundingBox())!;
  await palette.getByRole('menuitem', { name: 'Choice (AI)' }).dragTo(pane, { targetPosition: { x: box.width / 2, y: box.height - 80 } });
  await expect.poll(async () => (await doc(page)).selection.nodes).toEqual(['c1']);
  await expect(node(page, 'c1')).toBeVisible();

  // The native Insert menu: a node of that type next to the selection; an unknown type is ignored.
  await page.evaluate(() => (window as any).__mirelto.raise('menu', 'insert:video'));
  await page.evaluate(() => (window as any).__mirelto.raise('menu', 'insert:form'));
  await expect.poll(async () => (await doc(page)).selection.nodes).toEqual(['f1']);
  const c = await courseOf(page);
  expect(c.nodes.map((n: Obj) => n.id)).toEqual(['sm1', 'q1', 'b1', 'sm2', 'q2', 'c1', 'f1']);
  const c1 = c.nodes.find((n: Obj) => n.id === 'c1');
  expect(c.nodes.find((n: Obj) => n.id === 'f1').position).toEqual({ x: c1.position.x + 280, y: c1.position.y });
});

test('the Map comes back from the preview and the JSON view with its selection and trail, and selecting still works', async ({ page }) => {
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await open(page, { '/home/ana/quiz.mgf': quizCourse() }, { key: 'sk-or-v1-e2e' });
  await node(page, 'b1').click();
  await expect.poll(async () => (await doc(page)).selection.nodes).toEqual(['b1']);

  // Play one step: the student is on q1, having left sm1 by its fallback.
  await page.getByRole('button', { name: 'Preview', exact: true }).click();
  const player = page.frameLocator('iframe.pv-frame');
  await player.locator('[data-action="start"]').click();
  await player.locator('[data-action="complete"]').first().click();
  await expect(page.locator('.pv-chip')).toHaveText('q1');

  // "Show in graph" of the current step: the Map again, q1 selected, drawn with the trail.
  await page.locator('.pv-chip').click();
  await expect(node(page, 'q1').locator('.cv-card')).toHaveClass(/selected/);
  await expect(node(page, 'q1').locator('.cv-card')).toHaveClass(/trail-current/);
  await expect(node(page, 'sm1').locator('.cv-card')).toHaveClass(/trail-visited/);
  expect((await doc(page)).selection).toEqual({ nodes: ['q1'], edge: null });
  await expect(page.locator('.insp-node')).toHaveAttribute('data-node', 'q1');

  // The view switch, with a node selected before leaving.
  await page.getByRole('button', { name: 'Preview', exact: true }).click();
  await page.getByRole('button', { name: 'Map', exact: true }).click();
  await expect(node(page, 'q1').locator('.cv-card')).toHaveClass(/selected/);
  await node(page, 'b1').click();
  await expect(node(page, 'b1').locator('.cv-diamond, .cv-card')).toHaveClass(/selected/);
  await expect(node(page, 'q1').locator('.cv-card')).not.toHaveClass(/selected/);
  await page.getByRole('button', { name: 'JSON', exact: true }).click();
  await page.getByRole('button', { name: 'Map', exact: true }).click();
  await page.locator('.react-flow__controls-fitview').click();
  await node(page, 'sm2').click();
  await node(page, 'q1').click({ modifiers: ['Shift'] });
  await expect.poll(async () => (await doc(page)).selection).toEqual({ nodes: ['sm2', 'q1'], edge: null });
  await page.locator('.cv-pill[data-edge="1"]').click();
  await expect.poll(async () => (await doc(page)).selection).toEqual({ nodes: [], edge: 1 });
  expect(errors).toEqual([]);
});

/** The canvas's pan and zoom, read from the transform of its viewport layer. */
async function viewport(page: Page) {
  const transform = await page.locator('.react-flow__viewport').evaluate((el) => (el as HTMLElement).style.transform);
  const m = /translate\(([-\d.e]+)px, ?([-\d.e]+)px\) scale\(([-\d.e]+)\)/.exec(transform);
  if (!m) throw new Error('no viewport transform: ' + transform);
  return { x: Number(m[1]), y: Number(m[2]), zoom: Number(m[3]) };
}

/** Waits until the canvas stops moving (an animated fit or focus has ended). */
async function settled(page: Page) {
  let last = '';
  await expect
    .poll(async () => {
      const now = JSON.stringify(await viewport(page));
      const same = now === last;
      last = now;
      return same;
    }, { intervals: [150] })
    .toBe(true);
  return viewport(page);
}

const sectioned = (): Obj => {
  const c = quizCourse();
  c.info.sections = [
    { number: 1, title: text('Learn') },
    { number: 2, title: text('Practise') },
  ];
  c.nodes[2].section = 2;
  c.nodes[3].section = 2;
  c.nodes[2].position = { x: 700, y: 0 };
  c.nodes[3].position = { x: 700, y: 200 };
  return c;
};

test('a section dragged by its label carries its nodes live and moves them as one undo step', async ({ page }) => {
  await open(page, { '/home/ana/sections.mgf': sectioned() });
  const frame = page.locator('.react-flow__node[data-id="section-2"]');
  await expect(frame.locator('.cv-section-label')).toHaveText('2. Practise');
  const before = await courseOf(page);
  const past = (await doc(page)).past.length;
  // The opening fit animates: measure once the view stands still.
  const x = async () => (await node(page, 'q1').boundingBox())!.x;
  await expect.poll(async () => {
    const first = await x();
    await page.waitForTimeout(150);
    return first === (await x());
  }).toBe(true);
  const b1Box = (await node(page, 'b1').boundingBox())!;
  const q1Box = (await node(page, 'q1').boundingBox())!;

  const from = await centre(frame.locator('.cv-section-label'));
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(from.x + 40, from.y + 30, { steps: 4 });
  await page.mouse.move(from.x + 80, from.y + 60, { steps: 4 });
  // Mid-drag: the section's nodes follow on screen, the course is not written yet.
  await expect.poll(async () => (await node(page, 'b1').boundingBox())!.x).toBeGreaterThan(b1Box.x + 60);
  // Nodes outside the section stay put (to the pixel: the canvas may settle by a fraction).
  expect((await node(page, 'q1').boundingBox())!.x).toBeCloseTo(q1Box.x, 0);
  expect(await courseOf(page)).toEqual(before);
  await page.mouse.up();

  await expect.poll(async () => (await doc(page)).past.length).toBe(past + 1);
  const after = positions(await courseOf(page));
  const was = positions(before);
  const dx = after.b1.x - was.b1.x;
  const dy = after.b1.y - was.b1.y;
  expect(dx).toBeGreaterThan(0);
  expect(dy).toBeGreaterThan(0);
  expect(after.sm2).toEqual({ x: was.sm2.x + dx, y: was.sm2.y + dy });
  expect(after.sm1).toEqual(was.sm1);
  expect(after.q1).toEqual(was.q1);
  // The frame is drawn around the nodes where they are now.
  const frameBox = (await frame.boundingBox())!;
  const b1Now = (await node(page, 'b1').boundingBox())!;
  expect(frameBox.x).toBeLessThan(b1Now.x);
  expect(frameBox.x + frameBox.width).toBeGreaterThan(b1Now.x + b1Now.width);

  await page.keyboard.press('Control+z');
  await expect.poll(async () => positions(await courseOf(page))).toEqual(was);
  expect((await doc(page)).past.length).toBe(past);
});

test('each document keeps its own viewport: switching tabs and back starts from it, not from a new fit', async ({ page }) => {
  const other = quizCourse();
  other.nodes.forEach((n: Obj, i: number) => (n.position = { x: i * 400, y: (i % 2) * 300 }));
  await open(page, { '/home/ana/one.mgf': quizCourse(), '/home/ana/two.mgf': other });
  await page.getByRole('tab', { name: 'one.mgf' }).click();
  await expect(node(page, 'q1')).toBeVisible();
  await settled(page);
  await page.locator('.react-flow__controls-zoomin').click();
  await page.locator('.react-flow__controls-zoomin').click();
  const one = await settled(page);
  await expect.poll(async () => (await doc(page)).layout.viewport).toEqual({ x: Math.round(one.x), y: Math.round(one.y), zoom: Math.round(one.zoom * 1000) / 1000 });

  await page.getByRole('tab', { name: 'two.mgf' }).click();
  await expect(node(page, 'sm2')).toBeVisible();
  const pane = (await page.locator('.react-flow__pane').boundingBox())!;
  await dragBetween(page, { x: pane.x + 300, y: pane.y + pane.height - 60 }, { x: pane.x + 200, y: pane.y + pane.height - 160 });
  const two = await settled(page);
  expect(two.zoom).not.toBeCloseTo(one.zoom, 2);

  await page.getByRole('tab', { name: 'one.mgf' }).click();
  await expect(node(page, 'q1')).toBeVisible();
  const back = await settled(page);
  expect(back.zoom).toBeCloseTo(one.zoom, 3);
  expect(Math.abs(back.x - one.x)).toBeLessThanOrEqual(1);
  expect(Math.abs(back.y - one.y)).toBeLessThanOrEqual(1);

  await page.getByRole('tab', { name: 'two.mgf' }).click();
  await expect(node(page, 'sm2')).toBeVisible();
  const twoAgain = await settled(page);
  expect(twoAgain.zoom).toBeCloseTo(two.zoom, 3);
  expect(Math.abs(twoAgain.x - two.x)).toBeLessThanOrEqual(1);
  expect(Math.abs(twoAgain.y - two.y)).toBeLessThanOrEqual(1);
});

test('going to a problem focuses its node or edge with the zoom caps; fit aligns a wide graph 40 from the left', async ({ page }) => {
  const c = quizCourse();
  c.nodes.push({ id: 'sm9', type: 'static-md', position: { x: 4600, y: 1400 }, title: text('Far away'), content: { item: text('') } });
  c.edges.push({ from: 'sm2', to: 'sm9', when: { key: 'zz1.score', operator: 'gte', value: 1 } });
  const issues = check(c).issues;
  const nodeRow = issues.findIndex((p: Obj) => p.node === 'sm9' && p.edge === undefined);
  const edgeRow = issues.findIndex((p: Obj) => p.edge === 3);
  expect(nodeRow).toBeGreaterThanOrEqual(0);
  expect(edgeRow).toBeGreaterThanOrEqual(0);
  await page.setViewportSize({ width: 1400, height: 860 });
  await open(page, { '/home/ana/far.mgf': c });
  await page.getByRole('button', { name: 'Problems' }).click();
  const rows = page.getByRole('region', { name: 'Problems' }).locator('.wb-problem');
  const canvas = page.locator('.react-flow');

  // A node: selected, centred, at the node zoom cap 1.1.
  await rows.nth(nodeRow).click();
  await expect.poll(async () => (await doc(page)).selection).toEqual({ nodes: ['sm9'], edge: null });
  await expect.poll(async () => (await doc(page)).focus).toBeNull();
  const atNode = await settled(page);
  expect(atNode.zoom).toBeCloseTo(1.1, 3);
  const box = (await canvas.boundingBox())!;
  const far = (await node(page, 'sm9').boundingBox())!;
  expect(Math.abs(far.x + far.width / 2 - (box.x + box.width / 2))).toBeLessThan(2);
  expect(Math.abs(far.y + far.height / 2 - (box.y + box.height / 2))).toBeLessThan(2);

  // An edge: selected alone, both of its ends in view with their margin.
  await rows.nth(edgeRow).click();
  await expect.poll(async () => (await doc(page)).selection).toEqual({ nodes: [], edge: 3 });
  await expect.poll(async () => (await doc(page)).focus).toBeNull();
  const atEdge = await settled(page);
  expect(atEdge.zoom).toBeLessThan(1.1);
  const inside = async (id: string) => {
    const b = (await node(page, id).boundingBox())!;
    const c2 = (await canvas.boundingBox())!;
    return b.x >= c2.x && b.y >= c2.y && b.x + b.width <= c2.x + c2.width && b.y + b.height <= c2.y + c2.height;
  };
  expect(await inside('sm2')).toBe(true);
  expect(await inside('sm9')).toBe(true);
  // Selected, though its pill keeps the error colour, which wins over the selection's.
  await expect(page.locator('.react-flow__edge[data-id="e3"]')).toHaveClass(/selected/);
  await expect(page.locator('.cv-pill[data-edge="3"]')).toHaveClass(/error/);

  // Fit: this graph is too wide even at the smallest fit zoom, so it starts 40 from the left.
  await page.evaluate(() => (window as any).__mirelto.raise('menu', 'fit'));
  await expect.poll(async () => (await doc(page)).focus).toBeNull();
  const fitted = await settled(page);
  expect(fitted.zoom).toBeCloseTo(0.35, 3);
  expect(fitted.x).toBeCloseTo(40, 0);
});

/** Where an edge's curve starts and ends, in graph coordinates. */
async function edgeEnds(page: Page, index: number) {
  const d = await page.locator(`.react-flow__edge[data-id="e${index}"] path.react-flow__edge-path`).getAttribute('d');
  const nums = (d ?? '').match(/-?[\d.]+(e-?\d+)?/g)!.map(Number);
  return { source: { x: nums[0], y: nums[1] }, target: { x: nums[nums.length - 2], y: nums[nums.length - 1] } };
}

/** Where a drawn node's input handle takes edges (its left edge, halfway down), in graph coordinates. */
async function inputPoint(page: Page, id: string) {
  const vp = await viewport(page);
  const pane = (await page.locator('.react-flow').boundingBox())!;
  const h = (await node(page, id).locator('.react-flow__handle-left').boundingBox())!;
  return { x: (h.x - pane.x - vp.x) / vp.zoom, y: (h.y + h.height / 2 - pane.y - vp.y) / vp.zoom };
}

test('nodes outside the view are never drawn, yet their edges are; edges end at the handles the drawn nodes really have', async ({ page }) => {
  await page.addInitScript(() => {
    const drawn = new Set<string>();
    (window as any).__everDrawn = drawn;
    new MutationObserver((records) => {
      for (const r of records) {
        for (const added of r.addedNodes) {
          if (!(added instanceof Element)) continue;
          for (const el of [added, ...added.querySelectorAll('.react-flow__node')]) {
            if (el.classList.contains('react-flow__node')) drawn.add(el.getAttribute('data-id') ?? '');
          }
        }
      }
    }).observe(document, { childList: true, subtree: true });
  });
  const c = quizCourse();
  c.nodes.push({ id: 'sm9', type: 'static-md', position: { x: 5200, y: 0 }, title: text('Far away'), content: { item: text('') } });
  c.edges.push({ from: 'sm2', to: 'sm9' });
  await open(page, { '/home/ana/far.mgf': c });
  await expect.poll(async () => (await doc(page)).focus).toBeNull();
  await settled(page);
  // Fitted at the smallest zoom, 40 from the left: sm9 lies beyond the right edge and was never drawn.
  await expect(node(page, 'sm9')).toHaveCount(0);
  expect(await page.evaluate(() => [...(window as any).__everDrawn].sort())).toEqual(['b1', 'q1', 'sm1', 'sm2']);
  // Its edge is drawn all the same, ending at its left side.
  const toFar = await edgeEnds(page, 3);
  expect(toFar.target.x).toBeGreaterThan(5180);
  expect(toFar.target.x).toBeLessThanOrEqual(5200);
  expect(toFar.target.y).toBeGreaterThan(0);
  expect(toFar.target.y).toBeLessThan(92);
  // A drawn card's edges end at its measured handle, not where a card of the default size has it.
  const toQuiz = (await edgeEnds(page, 0)).target;
  const q1 = await inputPoint(page, 'q1');
  expect(Math.abs(toQuiz.x - q1.x)).toBeLessThan(1);
  expect(Math.abs(toQuiz.y - q1.y)).toBeLessThan(1);

  // Brought into view, sm9 is drawn and measured, and its edge follows its real handle.
  await page.evaluate(() => (window as any).__mireltoWorkbench.docOps.reveal({ node: 'sm9' }));
  await expect(node(page, 'sm9')).toBeVisible();
  await settled(page);
  const far = await inputPoint(page, 'sm9');
  await expect.poll(async () => Math.abs((await edgeEnds(page, 3)).target.y - far.y)).toBeLessThan(1);
  expect(Math.abs((await edgeEnds(page, 3)).target.x - far.x)).toBeLessThan(1);
});

test('the minimap draws the nodes in their type colours; a press on it brings that place into view, dragging follows, the wheel zooms', async ({ page }) => {
  const c = quizCourse();
  c.nodes.push({ id: 'sm9', type: 'static-md', position: { x: 4600, y: 1400 }, title: text('Far away'), content: { item: text('') } });
  await page.setViewportSize({ width: 1400, height: 860 });
  await open(page, { '/home/ana/far.mgf': c });
  const map = page.getByRole('img', { name: 'Mini Map' });
  await expect(map).toBeVisible();
  // Text nodes in their blue, the quiz in orange, the yes/no in its pink.
  for (const colour of ['#4f7cff', '#f08c00', '#d6336c']) await expect(map.locator(`path[fill="${colour}"]`)).toHaveCount(1);
  const before = await settled(page);

  /** Where a graph point is drawn on the minimap, in page pixels. */
  const onMap = async (x: number, y: number) => {
    const { vb, box } = await map.evaluate((el) => {
      const r = el.getBoundingClientRect();
      const v = (el as SVGSVGElement).viewBox.baseVal;
      return { vb: { x: v.x, y: v.y, width: v.width, height: v.height }, box: { x: r.x, y: r.y, width: r.width, height: r.height } };
    });
    const k = Math.min(box.width / vb.width, box.height / vb.height);
    return { x: box.x + (box.width - vb.width * k) / 2 + (x - vb.x) * k, y: box.y + (box.height - vb.height * k) / 2 + (y - vb.y) * k };
  };
  const canvas = (await page.locator('.react-flow').boundingBox())!;
  const centreOf = (vp: { x: number; y: number; zoom: number }) => ({ x: (canvas.width / 2 - vp.x) / vp.zoom, y: (canvas.height / 2 - vp.y) / vp.zoom });

  // A press on the far node centres the view there, at the same zoom.
  const far = await onMap(4710, 1446);
  await page.mouse.click(far.x, far.y);
  const there = await settled(page);
  expect(there.zoom).toBeCloseTo(before.zoom, 3);
  const centre = centreOf(there);
  // Within a minimap pixel of the aim.
  const pixel = await map.evaluate((el) => (el as SVGSVGElement).viewBox.baseVal.width / el.getBoundingClientRect().width);
  expect(Math.abs(centre.x - 4710)).toBeLessThan(2 * pixel);
  expect(Math.abs(centre.y - 1446)).toBeLessThan(2 * pixel);
  await expect(node(page, 'sm9')).toBeInViewport();

  // Dragging across the minimap moves the view with the pointer, from one node to the other.
  const from = await onMap(4710, 1446);
  const home = await onMap(110, 46);
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move((from.x + home.x) / 2, (from.y + home.y) / 2, { steps: 4 });
  await page.mouse.move(home.x, home.y, { steps: 4 });
  await page.mouse.up();
  const back = centreOf(await settled(page));
  expect(Math.abs(back.x - 110)).toBeLessThan(3 * pixel);
  expect(Math.abs(back.y - 46)).toBeLessThan(3 * pixel);
  await expect(node(page, 'sm1')).toBeInViewport();

  // The wheel over the minimap zooms the view, within the canvas's limits.
  await page.mouse.move(home.x, home.y);
  await page.mouse.wheel(0, -400);
  await expect.poll(async () => (await viewport(page)).zoom).toBeGreaterThan(there.zoom * 1.2);
});

test('the preview trail is drawn: rings on visited and current nodes, taken edges with their reason, forced judgements', async ({ page }) => {
  const c = quizCourse();
  c.nodes.push({ id: 'c1', type: 'choice', position: { x: 900, y: 0 }, title: text('Which way?'), content: { items: [] } });
  c.edges.push({ from: 'b1', to: 'c1' });
  await page.setViewportSize({ width: 1400, height: 860 });
  await open(page, { '/home/ana/trail.mgf': c });
  const docId = (await doc(page)).docId;
  await page.evaluate((id) => {
    (window as any).__mireltoWorkbench.setTrail(id, {
      history: ['sm1', 'q1', 'b1'],
      currentId: 'b1',
      steps: [
        { from: 'sm1', to: 'q1', edge: 0, reason: 'otherwise (fallback)' },
        { from: 'q1', to: 'b1', edge: 1, reason: 'q1.percent ≥ 50' },
      ],
      forced: ['c1'],
    });
  }, docId);
  const card = (id: string) => node(page, id).locator('.cv-card');
  await expect(card('b1')).toHaveClass(/trail-current/);
  await expect(card('sm1')).toHaveClass(/trail-visited/);
  await expect(card('q1')).toHaveClass(/trail-visited/);
  await expect(card('sm2')).not.toHaveClass(/trail-/);
  const ring = (id: string) => card(id).evaluate((el) => getComputedStyle(el).boxShadow);
  const ok = await page.evaluate(() => {
    const probe = document.createElement('div');
    probe.style.color = 'var(--ok)';
    document.body.append(probe);
    const colour = getComputedStyle(probe).color;
    probe.remove();
    return colour;
  });
  expect(await ring('b1')).toBe(`${ok} 0px 0px 0px 4px`);
  expect(await ring('sm1')).toMatch(/ 0px 0px 0px 3px$/);
  // Taken edges: the ok colour, 3 wide, the reason in the label's tooltip; others stay plain.
  const stroke = (index: number) =>
    page.locator(`.react-flow__edge[data-id="e${index}"] path.react-flow__edge-path`).evaluate((el) => [getComputedStyle(el).stroke, getComputedStyle(el).strokeWidth]);
  expect(await stroke(0)).toEqual([ok, '3px']);
  expect(await stroke(1)).toEqual([ok, '3px']);
  expect((await stroke(2))[0]).not.toBe(ok);
  await expect(page.locator('.cv-pill[data-edge="1"]')).toHaveClass(/taken/);
  await expect(page.locator('.cv-pill[data-edge="1"]')).toHaveAttribute('title', 'q1.percent ≥ 50\n→ q1.percent ≥ 50');
  await expect(node(page, 'c1').locator('.cv-forced')).toHaveText('forced');
  await page.screenshot({ path: 'test-results/map/map-trail.png' });

  // Cleared with the preview: no rings, no taken edges, no flag.
  await page.evaluate((id) => (window as any).__mireltoWorkbench.setTrail(id, null), docId);
  await expect(page.locator('.trail-current, .trail-visited')).toHaveCount(0);
  await expect(page.locator('.cv-pill.taken')).toHaveCount(0);
  await expect(node(page, 'c1').locator('.cv-forced')).toHaveCount(0);
});
