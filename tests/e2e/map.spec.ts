// The Map in Chromium with the stand-in host: drawing, connecting, deleting,
// moving, cut/copy/paste, inserting, automatic layout in its worker, and how a
// real course looks in the light and dark themes.
import { expect, test, type Page } from '@playwright/test';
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
    ([files, opened, prefs]) => {
      (window as any).__mireltoSeed = { files, openedFiles: opened, prefs };
    },
    [seeded, Object.keys(files), { uiLang: 'en', ...extra.prefs }] as const,
  );
  await page.goto('/index.html');
  await expect(page.locator('.react-flow__node').first()).toBeVisible();
}

const doc = (page: Page) => page.evaluate(() => (window as any).__mireltoWorkbench.documentStore.getState());
const courseOf = (page: Page) => page.evaluate(() => (window as any).__mireltoWorkbench.documentStore.getState().course);
const node = (page: Page, id: string) => page.locator(`.react-flow__node[data-id="${id}"]`);

test('a real 60-node course on the Map, light and dark', async ({ page }) => {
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
