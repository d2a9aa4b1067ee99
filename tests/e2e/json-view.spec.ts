// The JSON view in Chromium with the stand-in host: typing applied after the
// pause as one undo step, text that is not JSON kept out of the course, changes
// made elsewhere brought in without moving the cursor, schema errors marked.
import { expect, test, type Page } from '@playwright/test';

// Each test loads the whole interface and a 400 kB editor chunk; on a loaded
// machine that alone can take half of the default limit.
test.describe.configure({ timeout: 60_000 });

const course = (title: string) => ({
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
    {
      id: 'sm2',
      type: 'static-md',
      position: { x: 300, y: 0 },
      title: [{ lang: 'en', text: 'Second step' }],
      content: { item: [{ lang: 'en', text: 'More words to read, and then the course ends here.' }] },
    },
  ],
  edges: [{ from: 'sm1', to: 'sm2' }],
});

const A = JSON.stringify(course('Course A'), null, 2) + '\n';
// Tab-indented, to show the view writes the document's own style.
const T = JSON.stringify(course('Course T'), null, '\t') + '\n';
const FILES: Record<string, string> = { '/home/ana/a.mgf': A, '/home/ana/t.mgf': T };

async function start(page: Page, opened: string[]) {
  await page.addInitScript(
    ([files, list]) => {
      (window as any).__mireltoSeed = { files, openedFiles: list };
    },
    [FILES, opened] as const,
  );
  await page.goto('/index.html');
  for (const path of opened) await expect(page.getByRole('tab', { name: path.split('/').pop() })).toBeVisible();
}

async function openJson(page: Page) {
  await page.getByRole('button', { name: 'JSON', exact: true }).click();
  await expect(page.locator('.cm-content')).toBeVisible();
}

const editorText = (page: Page) => page.evaluate(() => (window as any).__mireltoJson.view.state.doc.toString() as string);
const storeState = (page: Page) =>
  page.evaluate(() => {
    const s = (window as any).__mireltoWorkbench.documentStore.getState();
    return { title: s.course.info.title[0].text as string, past: s.past.length as number, course: s.course };
  });
const fileText = (page: Page, path: string) => page.evaluate((p) => (window as any).__mirelto.files.get(p) as string, path);

/** Puts the cursor right after the first occurrence of `needle` and focuses the editor. */
async function cursorAfter(page: Page, needle: string) {
  await page.evaluate((n) => {
    const view = (window as any).__mireltoJson.view;
    const at = view.state.doc.toString().indexOf(n);
    if (at < 0) throw new Error('not in the text: ' + n);
    view.dispatch({ selection: { anchor: at + n.length } });
    view.focus();
  }, needle);
}

const cursor = (page: Page) => page.evaluate(() => (window as any).__mireltoJson.view.state.selection.main.head as number);

test('the editor code is loaded only when the JSON view is first shown', async ({ page }) => {
  const scripts: string[] = [];
  page.on('request', (r) => {
    if (r.resourceType() === 'script') scripts.push(new URL(r.url()).pathname);
  });
  await start(page, ['/home/ana/a.mgf']);
  expect(scripts.some((s) => /JsonView/.test(s))).toBe(false);
  await openJson(page);
  expect(scripts.some((s) => /JsonView/.test(s))).toBe(true);
  expect(await editorText(page)).toBe(A);
});

test('typing applies after the pause as one step, which Undo in the Map takes back', async ({ page }) => {
  await start(page, ['/home/ana/a.mgf']);
  await openJson(page);
  const before = await storeState(page);
  await cursorAfter(page, '"text": "Course A');
  // Keystrokes as the editor receives them, all within one task so a loaded machine
  // cannot stretch the gaps: nothing is applied while typing goes on.
  const during = await page.evaluate(() => {
    const view = (window as any).__mireltoJson.view;
    for (const ch of ' and more') {
      const at = view.state.selection.main.head;
      view.dispatch({ changes: { from: at, insert: ch }, selection: { anchor: at + 1 }, userEvent: 'input.type' });
    }
    return (window as any).__mireltoWorkbench.documentStore.getState().course.info.title[0].text;
  });
  expect(during).toBe('Course A');
  await expect.poll(async () => (await storeState(page)).title).toBe('Course A and more');
  const after = await storeState(page);
  expect(after.past).toBe(before.past + 1);
  // Real keys, then: they reach the course the same way.
  await page.keyboard.type('!');
  await expect.poll(async () => (await storeState(page)).title).toBe('Course A and more!');
  await expect(page.getByRole('tab', { name: 'a.mgf' })).toHaveClass(/dirty/);

  await page.getByRole('button', { name: 'Mapa', exact: true }).click();
  // The two applies fell within the coalescing window or not: undo until the original comes back.
  const steps = (await storeState(page)).past - before.past;
  expect(steps === 1 || steps === 2).toBe(true);
  for (let i = 0; i < steps; i++) await page.getByRole('button', { name: 'Desfazer', exact: true }).click();
  expect((await storeState(page)).title).toBe('Course A');
  expect((await storeState(page)).past).toBe(before.past);
  await expect(page.getByRole('tab', { name: 'a.mgf' })).not.toHaveClass(/dirty/);
  await openJson(page);
  expect(await editorText(page)).toBe(A);
});

test('Undo from the toolbar while the JSON view is shown brings the course back into the text', async ({ page }) => {
  await start(page, ['/home/ana/a.mgf']);
  await openJson(page);
  await cursorAfter(page, '"text": "Welcome');
  await page.keyboard.type('!');
  await expect.poll(() => page.evaluate(() => (window as any).__mireltoWorkbench.documentStore.getState().course.nodes[0].title[0].text)).toBe('Welcome!');
  await page.getByRole('button', { name: 'Desfazer', exact: true }).click();
  await expect.poll(() => editorText(page)).toBe(A);
  // Redo returns the very course applied before; the text must follow it too.
  await page.getByRole('button', { name: 'Refazer', exact: true }).click();
  await expect.poll(() => editorText(page)).toContain('"text": "Welcome!"');
});

test('text that is not JSON shows where it breaks, never reaches the course, and Save writes the last good one', async ({ page }) => {
  await start(page, ['/home/ana/a.mgf']);
  await openJson(page);
  await cursorAfter(page, '"text": "Welcome"');
  // A stray comma before the closing brace of the title's entry.
  await page.keyboard.type(', "x": 1,');
  const notice = page.getByRole('alert');
  await expect(notice).toHaveText(/^JSON inválido \(não aplicado\): erro de sintaxe na linha \d+, coluna \d+$/);
  const [line, column] = (await notice.textContent())!.match(/linha (\d+), coluna (\d+)/)!.slice(1).map(Number);
  const text = await editorText(page);
  const offset = text.split('\n').slice(0, line - 1).join('\n').length + 1 + column - 1;
  expect(text[offset]).toBe('}');
  expect(text.slice(0, offset).trimEnd().endsWith('"x": 1,')).toBe(true);
  const state = await storeState(page);
  expect(state.course.nodes[0].title[0].text).toBe('Welcome');
  await expect(page.getByRole('tab', { name: 'a.mgf' })).not.toHaveClass(/dirty/);

  // Save writes the course as it was, and the typed text stays in the editor.
  await page.evaluate(() => (window as any).__mireltoWorkbench.docOps.update((d: any) => { d.info.author = 'Bia'; }, 'info:author'));
  await expect.poll(() => editorText(page)).toContain('"author": "Bia"');
  await expect(notice).toBeHidden();
  await cursorAfter(page, '"text": "Welcome"');
  await page.keyboard.type(',,');
  await expect(notice).toBeVisible();
  await page.keyboard.press('Control+s');
  await expect.poll(() => fileText(page, '/home/ana/a.mgf')).toContain('"author": "Bia"');
  const saved = JSON.parse(await fileText(page, '/home/ana/a.mgf'));
  expect(saved.nodes[0].title[0].text).toBe('Welcome');
  expect(await editorText(page)).toContain('"Welcome",,');

  // Valid text saved at once, before the pause is over, is what the file gets.
  await page.evaluate(() => {
    const view = (window as any).__mireltoJson.view;
    const text = view.state.doc.toString();
    const at = text.indexOf('"Welcome",,');
    view.dispatch({ changes: { from: at, to: at + '"Welcome",,'.length, insert: '"Saved at once"' } });
  });
  await page.keyboard.press('Control+s');
  await expect.poll(async () => JSON.parse(await fileText(page, '/home/ana/a.mgf')).nodes[0].title[0].text).toBe('Saved at once');
  await expect(notice).toBeHidden();

  // Not an object: refused with its own reason.
  await page.evaluate(() => {
    const view = (window as any).__mireltoJson.view;
    view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: '[]' } });
  });
  await expect(notice).toHaveText('JSON inválido (não aplicado): o curso deve ser um objeto');
  expect((await storeState(page)).course.nodes).toHaveLength(2);
});

test('a change made elsewhere appears as one edit that keeps the cursor and the editor undo', async ({ page }) => {
  await start(page, ['/home/ana/a.mgf']);
  await openJson(page);
  await cursorAfter(page, '"text": "Second');
  const at = await cursor(page);
  const head = await page.evaluate(() => {
    const view = (window as any).__mireltoJson.view;
    const line = view.state.doc.lineAt(view.state.selection.main.head);
    return { line: line.number, column: view.state.selection.main.head - line.from };
  });
  // Renamed before the cursor: the text moves, the cursor stays on its word.
  await page.evaluate(() =>
    (window as any).__mireltoWorkbench.docOps.update((d: any) => {
      d.nodes[0].title[0].text = 'Hello';
    }, 'rename'),
  );
  await expect.poll(() => editorText(page)).toContain('"text": "Hello"');
  const text = await editorText(page);
  const now = await cursor(page);
  expect(now).toBe(at - 'Welcome'.length + 'Hello'.length);
  expect(text.slice(now - '"text": "Second'.length, now)).toBe('"text": "Second');
  // Renamed after the cursor: the cursor does not move at all.
  await page.evaluate(() =>
    (window as any).__mireltoWorkbench.docOps.update((d: any) => {
      d.nodes[1].content.item[0].text = 'Other words.';
    }, 'rename'),
  );
  await expect.poll(() => editorText(page)).toContain('Other words.');
  expect(await cursor(page)).toBe(now);
  const line = await page.evaluate(() => {
    const view = (window as any).__mireltoJson.view;
    return view.state.doc.lineAt(view.state.selection.main.head).number;
  });
  expect(line).toBe(head.line);
  // The editor's own undo steps back over the incoming change, and nothing was typed.
  expect((await storeState(page)).course.nodes[1].content.item[0].text).toBe('Other words.');
  await page.keyboard.press('Control+z');
  await expect.poll(() => editorText(page)).toContain('then the course ends here.');
});

test('schema errors are marked on the text they are about', async ({ page }) => {
  await start(page, ['/home/ana/a.mgf']);
  await openJson(page);
  await cursorAfter(page, '"type": "static-md');
  await page.keyboard.type('x');
  await cursorAfter(page, '"id": "sm2",');
  await page.keyboard.type(' "colour": 1,');
  const marks = page.locator('.cm-lintRange-error');
  await expect(marks).toHaveCount(2);
  await expect(marks.nth(0)).toHaveText('"static-mdx"');
  await expect(marks.nth(1)).toHaveText('"colour"');
  await marks.nth(1).hover();
  await expect(page.locator('.cm-tooltip-lint')).toContainText("campo desconhecido 'colour'");
  await page.screenshot({ path: 'test-results/json-view-schema-marks.png' });
  // The course took the text: the schema pass sees the same errors.
  await expect.poll(() => page.evaluate(() => (window as any).__mireltoWorkbench.documentStore.getState().course.nodes[1].colour)).toBe(1);
  const diagnostics = await page.evaluate(() =>
    (window as any).__mireltoJson.lintText((window as any).__mireltoJson.view.state.doc.toString()).map((d: any) => d.message),
  );
  expect(diagnostics).toEqual([expect.stringContaining('deveria ser um de'), expect.stringContaining("campo desconhecido 'colour'")]);
});

test('each document keeps its own text and undo; a tab-indented file is edited with tabs', async ({ page }) => {
  await start(page, ['/home/ana/a.mgf', '/home/ana/t.mgf']);
  await openJson(page);
  expect(await editorText(page)).toBe(T);
  expect(await page.evaluate(() => (window as any).__mireltoJson.view.state.tabSize)).toBe(1);
  await cursorAfter(page, '"id": "sm1",');
  await page.keyboard.press('Enter');
  await page.keyboard.insertText('"section": 2,');
  await expect.poll(() => page.evaluate(() => (window as any).__mireltoWorkbench.documentStore.getState().course.nodes[0].section)).toBe(2);
  expect(await editorText(page)).toContain('\t\t\t"id": "sm1",\n\t\t\t"section": 2,');

  await page.getByRole('tab', { name: 'a.mgf' }).click();
  await expect.poll(() => editorText(page)).toBe(A);
  await page.getByRole('tab', { name: 't.mgf' }).click();
  await expect.poll(() => editorText(page)).toContain('"section": 2,');
  // The editor's history came back with the document (how many steps the typing
  // took depends on the pace of the keys).
  await page.locator('.cm-content').click();
  for (let i = 0; i < 3 && (await editorText(page)) !== T; i++) await page.keyboard.press('Control+z');
  expect(await editorText(page)).toBe(T);
});

test('find opens on Ctrl+F and its controls leave the tab order when it closes', async ({ page }) => {
  await start(page, ['/home/ana/a.mgf']);
  await openJson(page);
  await cursorAfter(page, '{');
  await page.keyboard.press('Control+f');
  const field = page.getByRole('textbox', { name: /find|procurar/i }).or(page.locator('.cm-search input[name=search]'));
  await expect(field.first()).toBeFocused();
  await page.keyboard.type('static-md');
  await page.keyboard.press('Enter');
  await expect(page.locator('.cm-searchMatch-selected')).toHaveCount(1);
  await page.keyboard.press('Escape');
  await expect(page.locator('.cm-search')).toHaveCount(0);
});

test('the find box speaks the interface language and follows a change of it', async ({ page }) => {
  await start(page, ['/home/ana/a.mgf']);
  await openJson(page);
  await cursorAfter(page, '{');
  await page.keyboard.press('Control+f');
  const find = page.locator('.cm-search input[name=search]');
  await expect(find).toHaveAttribute('placeholder', 'Localizar');
  await expect(page.locator('.cm-search button[name=close]')).toHaveAttribute('aria-label', 'fechar');
  await expect(page.locator('.cm-search')).toContainText('diferenciar maiúsculas');
  await page.evaluate(() => (window as any).__mireltoWorkbench.savePrefs({ uiLang: 'es' }));
  await expect(find).toHaveAttribute('placeholder', 'Buscar');
  await expect(page.locator('.cm-search')).toContainText('distinguir mayúsculas');
  await page.evaluate(() => (window as any).__mireltoWorkbench.savePrefs({ uiLang: 'en' }));
  await expect(find).toHaveAttribute('placeholder', 'Find');
});
