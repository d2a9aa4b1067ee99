// The workbench in Chromium with the stand-in host: opening courses in tabs, the
// unsaved-changes question, saving, reopening, interface languages and the problems panel.
import { expect, test, type Page } from '@playwright/test';
import { check, reportLines } from '../../checker';
import { readBootText } from '../../player/boot';

const course = (title: string, extra: Record<string, unknown> = {}) => ({
  $schema: 'https://mirelto.org/graph/schema/v1/',
  info: {
    'course-id': '3f2b8f0e-9c1d-4b7a-8e2f-1a2b3c4d5e6f',
    'source-language': 'en',
    'other-languages': [],
    title: [{ lang: 'en', text: title }],
    author: 'Ana',
    version: '1.0.0',
    date: '2026-01-05',
    start: 'sm1',
  },
  nodes: [
    {
      id: 'sm1',
      type: 'static-md',
      position: { x: 0, y: 0 },
      title: [{ lang: 'en', text: 'Welcome' }],
      content: { item: [{ lang: 'en', text: 'Some words to read before the course starts properly.' }] },
    },
  ],
  edges: [],
  ...extra,
});

const broken = course('Broken', {
  edges: [{ from: 'sm1', to: 'q9' }, { from: 'sm1' }],
});

const FILES: Record<string, string> = {
  '/home/ana/a.mgf': JSON.stringify(course('Course A'), null, 2) + '\n',
  '/home/ana/b.mgf': JSON.stringify(course('Course B'), null, 2) + '\n',
  '/home/ana/old.json': JSON.stringify(course('Old one'), null, 4),
  '/home/ana/broken.mgf': JSON.stringify(broken, null, 2) + '\n',
};

async function start(page: Page, openedFiles: string[]) {
  await page.addInitScript(
    ([files, opened]) => {
      (window as any).__mireltoSeed = { files, openedFiles: opened };
    },
    [FILES, openedFiles] as const,
  );
  await page.goto('/index.html');
  for (const path of openedFiles) {
    await expect(page.getByRole('tab', { name: path.split('/').pop() })).toBeVisible();
  }
}

const hostTitle = (page: Page) => page.evaluate(() => (window as any).__mirelto.title as string);
const reads = (page: Page, path: string) =>
  page.evaluate((p) => (window as any).__mirelto.calls.filter((c: any) => c.cmd === 'read_text' && c.args.path === p).length, path);
const fileText = (page: Page, path: string) => page.evaluate((p) => (window as any).__mirelto.files.get(p) as string | undefined, path);
const editTitle = (page: Page, text: string) =>
  page.evaluate((t) => {
    (window as any).__mireltoWorkbench.docOps.update((d: any) => {
      d.info.title[0].text = t;
    }, 'info:title');
  }, text);

test('two files open in tabs; a dirty tab asks before closing (Cancel keeps, Discard closes)', async ({ page }) => {
  await start(page, ['/home/ana/a.mgf', '/home/ana/b.mgf']);
  const tabA = page.getByRole('tab', { name: 'a.mgf' });
  await expect(page.getByRole('tab', { selected: true })).toHaveText(/b\.mgf/);
  await expect.poll(() => hostTitle(page)).toBe('b.mgf — Mirelto Graph Editor');

  await tabA.click();
  await editTitle(page, 'Changed');
  await expect(tabA).toHaveClass(/dirty/);
  await expect.poll(() => hostTitle(page)).toBe('• a.mgf — Mirelto Graph Editor');

  // The interface speaks Portuguese by default.
  await page.getByRole('button', { name: 'Fechar aba: a.mgf' }).click();
  const dialog = page.getByRole('alertdialog', { name: 'Alterações não salvas' });
  await expect(dialog).toContainText('“a.mgf” tem alterações que não foram salvas.');
  await expect(dialog.getByRole('button', { name: 'Salvar' })).toBeVisible();
  await dialog.getByRole('button', { name: 'Cancelar' }).click();
  await expect(dialog).toBeHidden();
  await expect(tabA).toBeVisible();

  // Middle click asks the same question.
  await tabA.click({ button: 'middle' });
  await page.getByRole('alertdialog').getByRole('button', { name: 'Descartar' }).click();
  await expect(tabA).toBeHidden();
  await expect(page.getByRole('tab')).toHaveCount(1);
  expect(await fileText(page, '/home/ana/a.mgf')).toBe(FILES['/home/ana/a.mgf']);
});

test('saving: in place for .mgf, through the dialog for .json; reopening an open path reads nothing', async ({ page }) => {
  await start(page, ['/home/ana/a.mgf', '/home/ana/old.json']);
  const tabOld = page.getByRole('tab', { name: 'old.json' });
  await tabOld.click();
  await editTitle(page, 'Renamed');
  await page.evaluate(() => (window as any).__mirelto.saveAnswers.push('/home/ana/renamed.json'));
  await page.keyboard.press('Control+s');
  await expect(page.getByRole('tab', { name: 'renamed.mgf' })).toBeVisible();
  const dialogs = await page.evaluate(() => (window as any).__mirelto.dialogs.filter((d: any) => d.dialog === 'save'));
  expect(dialogs).toHaveLength(1);
  expect(dialogs[0].defaultPath).toBe('/home/ana/old.mgf');
  const saved = await fileText(page, '/home/ana/renamed.mgf');
  expect(saved).toContain('\n    "info": {');
  expect(JSON.parse(saved!).info.title[0].text).toBe('Renamed');
  expect(await fileText(page, '/home/ana/old.json')).toBe(FILES['/home/ana/old.json']);

  // An .mgf file saves where it is, without a dialog, from the toolbar.
  await page.getByRole('tab', { name: 'a.mgf' }).click();
  await editTitle(page, 'A, edited');
  await page.getByRole('button', { name: 'Salvar', exact: true }).click();
  await expect.poll(async () => JSON.parse((await fileText(page, '/home/ana/a.mgf'))!).info.title[0].text).toBe('A, edited');
  await expect(page.getByRole('tab', { name: 'a.mgf' })).not.toHaveClass(/dirty/);

  // Opening a path that is already open brings its tab forward without reading it again.
  expect(await reads(page, '/home/ana/renamed.mgf')).toBe(0);
  await page.evaluate(() => (window as any).__mirelto.openAnswers.push('/home/ana/a.mgf'));
  await page.getByRole('tab', { name: 'renamed.mgf' }).click();
  await page.getByRole('button', { name: 'Abrir…' }).click();
  await expect(page.getByRole('tab', { selected: true })).toHaveText(/a\.mgf/);
  expect(await reads(page, '/home/ana/a.mgf')).toBe(1);
  await expect(page.getByRole('tab')).toHaveCount(2);
});

test('switching the interface language changes the texts', async ({ page }) => {
  await start(page, ['/home/ana/a.mgf']);
  const save = page.locator('[data-action="save"]');
  await expect(save).toHaveAttribute('title', 'Salvar (Ctrl+S)');
  await page.evaluate(() => (window as any).__mireltoWorkbench.savePrefs({ uiLang: 'en' }));
  await expect(save).toHaveAttribute('title', 'Save (Ctrl+S)');
  await expect(page.locator('[data-view="canvas"]')).toHaveText('Map');
  await expect(page.locator('html')).toHaveAttribute('lang', 'en');
  await page.evaluate(() => (window as any).__mireltoWorkbench.savePrefs({ uiLang: 'es' }));
  await expect(save).toHaveAttribute('title', 'Guardar (Ctrl+S)');
  await expect(page.locator('[data-view="preview"]')).toHaveText('Vista previa');
  const menu = await page.evaluate(() => (window as any).__mirelto.menu);
  expect(menu.lang).toBe('es');

  // The help dialog follows the language and spells shortcuts the Linux way.
  await page.getByRole('button', { name: 'Guía rápida' }).click();
  const help = page.getByRole('dialog', { name: 'Guía rápida' });
  await expect(help).toContainText('Guardar como…');
  await expect(help.getByRole('row', { name: /Guardar como/ })).toContainText('Ctrl+Shift+S');
  await expect(help.getByRole('row', { name: /Pestaña siguiente/ })).toContainText('Ctrl+Tab / Ctrl+Shift+Tab');
  await page.keyboard.press('Escape');
  await expect(help).toBeHidden();
});

test('choosing Spanish in the preferences of a page started in Portuguese shows Spanish texts as it closes', async ({ page }) => {
  // Only Portuguese comes with the page; the dialog fetches the other languages while it is open.
  const fetched: string[] = [];
  page.on('request', (r) => {
    const name = new URL(r.url()).pathname.split('/').pop() ?? '';
    if (/^(en|es)-.*\.js$/.test(name)) fetched.push(name.slice(0, 2));
  });
  await start(page, ['/home/ana/a.mgf']);
  const save = page.locator('[data-action="save"]');
  await expect(save).toHaveAttribute('title', 'Salvar (Ctrl+S)');
  expect(fetched).toEqual([]);

  await page.getByRole('button', { name: 'Preferências' }).click();
  const dialog = page.getByRole('dialog', { name: 'Preferências' });
  await dialog.getByLabel('Idioma da interface').selectOption('es');
  await expect.poll(() => [...fetched].sort()).toEqual(['en', 'es']);
  await dialog.getByRole('button', { name: 'Salvar', exact: true }).click();
  await expect(dialog).toBeHidden();
  // Already Spanish when the dialog has closed, with nothing left to wait for.
  expect(await page.locator('html').getAttribute('lang')).toBe('es');
  expect(await save.getAttribute('title')).toBe('Guardar (Ctrl+S)');
  await expect(page.locator('[data-view="preview"]')).toHaveText('Vista previa');
  expect(await page.evaluate(() => (window as any).__mirelto.menu.lang)).toBe('es');
});

test('the problems panel lists a broken course, filters, navigates and copies the report lines', async ({ page, context }) => {
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  await start(page, ['/home/ana/broken.mgf']);
  await page.evaluate(() => (window as any).__mireltoWorkbench.savePrefs({ uiLang: 'en' }));
  const expected = check(broken);
  const badge = page.getByRole('button', { name: 'Problems' });
  await expect(badge).toContainText(String(expected.errors));
  await badge.click();
  const panel = page.getByRole('region', { name: 'Problems' });
  const rows = panel.locator('.wb-problem');
  await expect(rows).toHaveCount(expected.issues.length);
  await expect(panel.getByRole('radio', { name: `Errors (${expected.errors})` })).toBeVisible();

  await panel.getByRole('radio', { name: /Warnings/ }).click();
  await expect(rows).toHaveCount(expected.warnings);
  await panel.getByRole('radio', { name: 'All' }).click();

  await panel.getByRole('button', { name: 'Copy report' }).click();
  await expect.poll(() => page.evaluate(() => navigator.clipboard.readText())).toBe(reportLines(expected).join('\n'));

  // A problem on an edge selects that edge on the map.
  const edgeIndex = expected.issues.findIndex((p) => p.edge !== undefined);
  expect(edgeIndex).toBeGreaterThanOrEqual(0);
  await page.locator('[data-view="json"]').click();
  await rows.nth(edgeIndex).click();
  await expect(page.locator('[data-view="canvas"]')).toHaveAttribute('aria-pressed', 'true');
  const selection = await page.evaluate(() => (window as any).__mireltoWorkbench.documentStore.getState().selection);
  expect(selection).toEqual({ nodes: [], edge: expected.issues[edgeIndex].edge });
});

test("the checker runs in its worker: a broken course's problems appear, follow an edit and each tab, and the page never loads the checker", async ({ page }) => {
  const scripts: string[] = [];
  page.on('request', (request) => {
    if (request.resourceType() === 'script') scripts.push(new URL(request.url()).pathname);
  });
  await start(page, ['/home/ana/a.mgf', '/home/ana/broken.mgf']);
  await page.evaluate(() => (window as any).__mireltoWorkbench.savePrefs({ uiLang: 'en' }));
  // The counts the badge shows (a kind without problems shows none).
  const shown = () =>
    page.getByRole('button', { name: 'Problems' }).evaluate((badge) => {
      const count = (kind: string) => Number(badge.querySelector('.' + kind)?.textContent?.match(/\d+/)?.[0] ?? 0);
      return { errors: count('err'), warnings: count('warn') };
    });
  const counts = ({ errors, warnings }: { errors: number; warnings: number }) => ({ errors, warnings });
  const before = check(broken);
  await page.getByRole('tab', { name: 'broken.mgf' }).click();
  await expect.poll(shown).toEqual(counts(before));

  // Mending the edge to the missing node: the counts follow the edit.
  await page.evaluate(() =>
    (window as any).__mireltoWorkbench.docOps.update((draft: any) => {
      draft.edges = draft.edges.filter((e: any) => e.to !== 'q9');
    }, 'edges'),
  );
  const after = check({ ...broken, edges: [{ from: 'sm1' }] });
  expect(after.errors).toBeLessThan(before.errors);
  await expect.poll(shown).toEqual(counts(after));

  // Each tab shows its own problems.
  await page.getByRole('tab', { name: 'a.mgf' }).click();
  await expect.poll(shown).toEqual(counts(check(course('Course A'))));
  await page.getByRole('tab', { name: 'broken.mgf' }).click();
  await expect.poll(shown).toEqual(counts(after));

  expect(page.workers().some((w) => /\/checkerWorker-[\w-]+\.js$/.test(new URL(w.url()).pathname))).toBe(true);
  // The page itself never fetched the checker: only its worker has it.
  expect(scripts.filter((path) => /\/result-[\w-]+\.js$/.test(path))).toEqual([]);
});

test('tabs reorder by dragging; Ctrl+digit and Ctrl+Tab move between them', async ({ page }) => {
  await start(page, ['/home/ana/a.mgf', '/home/ana/b.mgf', '/home/ana/old.json']);
  const names = () => page.getByRole('tab').allInnerTexts();
  await page.getByRole('tab', { name: 'old.json' }).dragTo(page.getByRole('tab', { name: 'a.mgf' }), {
    targetPosition: { x: 4, y: 10 },
  });
  await expect.poll(async () => (await names()).map((n) => n.split('\n')[0])).toEqual(['old.json', 'a.mgf', 'b.mgf']);
  await page.keyboard.press('Control+1');
  await expect(page.getByRole('tab', { selected: true })).toHaveText(/old\.json/);
  await page.keyboard.press('Control+9');
  await expect(page.getByRole('tab', { selected: true })).toHaveText(/b\.mgf/);
  await page.keyboard.press('Control+Tab');
  await expect(page.getByRole('tab', { selected: true })).toHaveText(/old\.json/);
});

test('in a narrow window the active tab is scrolled into view whenever it changes', async ({ page }) => {
  await page.setViewportSize({ width: 960, height: 600 });
  const paths = Array.from({ length: 14 }, (_, i) => `/home/ana/course-with-a-long-name-${String(i + 1).padStart(2, '0')}.mgf`);
  const text = JSON.stringify(course('Long'), null, 2);
  await page.addInitScript(
    ([list, t]) => {
      (window as any).__mireltoSeed = { files: Object.fromEntries(list.map((p) => [p, t])), openedFiles: list };
    },
    [paths, text] as const,
  );
  await page.goto('/index.html');
  await expect(page.getByRole('tab')).toHaveCount(14);
  // Fully inside the strip's visible part, not merely present.
  const inView = (name: string) =>
    page.evaluate((n) => {
      const strip = document.querySelector('.wb-tabs')!.getBoundingClientRect();
      const tab = [...document.querySelectorAll('[role=tab]')].find((el) => el.textContent!.includes(n))!.getBoundingClientRect();
      return tab.left >= strip.left - 1 && tab.right <= strip.right + 1;
    }, name);
  const selected = page.getByRole('tab', { selected: true });
  await expect(selected).toHaveText(/name-14/);
  await expect.poll(() => inView('name-14')).toBe(true);
  await page.keyboard.press('Control+1');
  await expect(selected).toHaveText(/name-01/);
  await expect.poll(() => inView('name-01')).toBe(true);
  expect(await inView('name-14')).toBe(false);
  await page.keyboard.press('Control+Shift+Tab');
  await expect(selected).toHaveText(/name-14/);
  await expect.poll(() => inView('name-14')).toBe(true);
  await page.screenshot({ path: 'test-results/tabs-narrow-window.png' });
});

test('closing the window asks about each dirty course, the one on screen first', async ({ page }) => {
  await start(page, ['/home/ana/a.mgf', '/home/ana/b.mgf']);
  await page.getByRole('tab', { name: 'a.mgf' }).click();
  await editTitle(page, 'A changed');
  await page.getByRole('tab', { name: 'b.mgf' }).click();
  await editTitle(page, 'B changed');

  await page.evaluate(() => (window as any).__mirelto.requestClose());
  const question = page.getByRole('alertdialog');
  await expect(question).toContainText('“b.mgf”');
  await question.getByRole('button', { name: 'Descartar' }).click();
  await expect(question).toContainText('“a.mgf”');
  await expect(page.getByRole('tab', { selected: true })).toHaveText(/a\.mgf/);
  await question.getByRole('button', { name: 'Cancelar' }).click();
  await expect(question).toBeHidden();
  expect(await page.evaluate(() => (window as any).__mirelto.destroyed)).toBe(false);

  await page.evaluate(() => (window as any).__mirelto.requestClose());
  await page.getByRole('alertdialog').getByRole('button', { name: 'Salvar' }).click();
  await page.getByRole('alertdialog').getByRole('button', { name: 'Descartar' }).click();
  await expect.poll(() => page.evaluate(() => (window as any).__mirelto.destroyed)).toBe(true);
  expect(JSON.parse((await fileText(page, '/home/ana/a.mgf'))!).info.title[0].text).toBe('A changed');
  expect(await fileText(page, '/home/ana/b.mgf')).toBe(FILES['/home/ana/b.mgf']);
});

test('"Export course…" from the menu writes the course on screen, unsaved edits included, as a player file', async ({ page }) => {
  await start(page, ['/home/ana/a.mgf']);
  await editTitle(page, 'Exported </script> title');
  await page.evaluate(() => {
    (window as any).__mirelto.saveAnswers.push('/home/ana/a-player.html');
    (window as any).__mirelto.raise('menu', 'export-player');
  });
  await expect.poll(() => fileText(page, '/home/ana/a-player.html')).toBeDefined();
  const html = (await fileText(page, '/home/ana/a-player.html'))!;
  const boot = readBootText(html)!;
  expect((boot.course as any).info.title[0].text).toBe('Exported </script> title');
  expect(boot.preview).toBe(true);
  expect(html).toContain('<title>Exported &lt;/script&gt; title</title>');
});
