// The sample courses: opened from the start page as new copies, and played to
// their end in the exported player (the author's copy, no AI reachable).
import { expect, test, type Page } from '@playwright/test';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { buildPlayerDocument } from '../../preview/exportDocument';

test.describe.configure({ timeout: 60_000 });

const root = join(fileURLToPath(new URL('.', import.meta.url)), '..', '..');
const templatePath = join(root, 'player', 'generated', 'template.html');
const sample = (name: string) => JSON.parse(readFileSync(join(root, 'examples', name), 'utf8'));
let dir = '';

test.beforeAll(() => {
  if (!existsSync(templatePath)) execFileSync(process.execPath, [join(root, 'player', 'build.mjs')], { cwd: root });
  dir = mkdtempSync(join(tmpdir(), 'mirelto-samples-'));
});

test.afterAll(() => {
  if (dir) rmSync(dir, { recursive: true, force: true });
});

async function exported(page: Page, name: string) {
  const course = sample(name);
  const file = join(dir, name.replace('.mgf', '.html'));
  writeFileSync(file, buildPlayerDocument(readFileSync(templatePath, 'utf8'), course));
  // No AI host in the author's copy: model calls fail fast.
  await page.route('https://api.anthropic.com/**', (route) => route.fulfill({ status: 503, body: '' }));
  await page.goto(pathToFileURL(file).href);
  return course;
}

const next = (page: Page) => page.locator('[data-action="complete"]');
const title = (page: Page) => page.locator('.mirelto-player-step-title');
const history = (page: Page, course: any) =>
  page.evaluate(
    (key) => JSON.parse(localStorage.getItem(key) ?? '{}').history as string[],
    `mirelto.player.${course.info['course-id']}@${course.info.version}`,
  );

test('the Portuguese sample plays to its end: quiz, writing task, the judgement panel, the feedback step', async ({ page }) => {
  const course = await exported(page, 'paragrafo.mgf');
  await page.locator('[data-action="start"]').click();
  await expect(title(page)).toHaveText('Boas-vindas');
  await next(page).click();

  // The right answer skips the review step.
  await expect(title(page)).toHaveText('Onde fica a ideia central?');
  await page.locator('[data-action="quiz-option"][data-option="0"]').click();
  await next(page).click();

  await expect(title(page)).toHaveText('Sua vez de escrever');
  await expect(next(page)).toBeDisabled();
  await page.locator('textarea').fill(Array.from({ length: 45 }, (_, i) => `palavra${i}`).join(' '));
  await next(page).click();

  // The score node in the author's copy: decided by hand, mid-scale by default.
  await expect(page.locator('.mirelto-player-judge')).toBeVisible();
  await next(page).click();
  await expect(title(page)).toHaveText('Comentário sobre o seu parágrafo');
  await next(page).click();
  await expect(title(page)).toHaveText('Fim');
  await next(page).click();

  await expect(page.locator('.mirelto-player-finish-title')).toBeVisible();
  expect(await history(page, course)).toEqual(['sm1', 'q1', 'f1', 's1', 'dm1', 'sm4']);
});

test('the bilingual sample plays to its end in Spanish, down the short branch and the phone advice', async ({ page }) => {
  const course = await exported(page, 'sleep-well.mgf');
  await page.locator('.mirelto-player-lang-select').selectOption('es');
  await page.locator('[data-action="start"]').click();
  await expect(title(page)).toHaveText('Bienvenida');
  await next(page).click();

  await expect(title(page)).toHaveText('¿Larga o corta?');
  await page.locator('[data-action="bool-choice"][data-value="true"]').click();
  await next(page).click();
  await expect(title(page)).toHaveText('En resumen');
  await next(page).click();

  await expect(title(page)).toHaveText('Comprobación rápida');
  await page.locator('[data-action="quiz-option"][data-question="0"][data-option="1"]').click();
  await page.locator('[data-action="quiz-option"][data-question="1"][data-option="0"]').click();
  await next(page).click();

  await expect(title(page)).toHaveText('Tu diario de sueño');
  await page.locator('input[type="text"][data-field="bedtime"]').fill('22:30');
  await page.locator('input[type="radio"][value="somewhat"]').check();
  await page.locator('input[type="checkbox"][value="phone"]').check();
  await page.locator('select[data-field="goal"]').selectOption('no-screens');
  await next(page).click();

  await expect(title(page)).toHaveText('Móvil apagado, a dormir');
  await next(page).click();
  await expect(title(page)).toHaveText('Bien hecho');
  await next(page).click();
  await expect(page.locator('.mirelto-player-finish-title')).toBeVisible();
  expect(await history(page, course)).toEqual(['sm1', 'b1', 'sm3', 'q1', 'f1', 'sm4', 'sm5']);
});

test('a wrong quiz answer in the bilingual sample goes back over the lesson before the diary', async ({ page }) => {
  const course = await exported(page, 'sleep-well.mgf');
  await page.locator('[data-action="start"]').click();
  await next(page).click();
  await page.locator('[data-action="bool-choice"][data-value="false"]').click();
  await next(page).click();
  await expect(title(page)).toHaveText('What sleep does');
  await next(page).click();
  await page.locator('[data-action="quiz-option"][data-question="0"][data-option="0"]').click();
  await page.locator('[data-action="quiz-option"][data-question="1"][data-option="1"]').click();
  await next(page).click();
  await expect(title(page)).toHaveText('What sleep does');
  expect(await history(page, course)).toEqual(['sm1', 'b1', 'sm2', 'q1']);
});

test('the start page opens a sample in the editor as a new unsaved copy', async ({ page }) => {
  await page.goto('/index.html');
  const main = page.getByRole('main');
  await expect(main.getByRole('heading', { level: 1 })).toHaveText('Mirelto Graph Editor');
  await expect(main).toContainText('Crie um novo curso ou abra um existente para começar.');
  await main.getByRole('button', { name: /Escrever um bom parágrafo/ }).click();
  // No file yet: the tab is named by the course title, and nothing is dirty.
  const tab = page.getByRole('tab', { name: /Escrever um bom parágrafo/ });
  await expect(tab).toBeVisible();
  await expect(tab).not.toHaveClass(/dirty/);
  const state = await page.evaluate(() => {
    const s = (window as any).__mireltoWorkbench.documentStore.getState();
    return { path: s.path, nodes: s.course.nodes.length, id: s.course.info['course-id'] };
  });
  expect(state).toMatchObject({ path: null, nodes: sample('paragrafo.mgf').nodes.length });
  // The checker answers a moment after the course opens.
  await expect.poll(() => page.evaluate(() => (window as any).__mireltoWorkbench.documentStore.getState().diagnostics?.errors)).toBe(0);
  expect(state.id).not.toBe(sample('paragrafo.mgf').info['course-id']);
  await page.screenshot({ path: 'test-results/sample-opened.png' });
});
