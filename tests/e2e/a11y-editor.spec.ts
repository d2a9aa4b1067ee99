// The editor for a teacher who works with a screen reader or the keyboard alone: every screen
// audited with axe-core in the light and the dark scheme, a whole flow done by keyboard, and
// the dialogs' focus (kept inside while open, given back on close).
import { expect, test, type Frame, type Page } from '@playwright/test';
import { join } from 'node:path';
import { audit, SCREENS_DIR, type Known } from './axe';

// Each test audits several screens twice (light, dark); on the shared 2-core machine that takes a while.
test.describe.configure({ timeout: 90_000 });

const t = (text: string) => [{ lang: 'en', text }];

/** A small course with a problem (an edge to a missing node) and every kind of content. */
const course = {
  $schema: 'https://mirelto.org/graph/schema/v1/',
  info: {
    'course-id': '7c1d2e3f-4a5b-4c6d-8e7f-9a0b1c2d3e4f', 'source-language': 'en', 'other-languages': ['pt'],
    title: [{ lang: 'en', text: 'Fractions' }, { lang: 'pt', text: 'Frações' }], author: 'Ana', version: '1.0.0', date: '2026-01-05', start: 'sm1',
  },
  nodes: [
    { id: 'sm1', type: 'static-md', position: { x: 0, y: 0 }, title: t('Welcome'), content: { item: t('Read this first.') } },
    {
      id: 'q1', type: 'quiz', position: { x: 300, y: 0 }, title: t('Check'),
      content: { items: [{ key: 'a', question: t('Half of 4?'), options: [{ label: t('2'), value: 'two', correct: true }, { label: t('3'), value: 'three' }] }] },
    },
    { id: 'sm2', type: 'static-md', position: { x: 600, y: 0 }, title: t('Done'), content: { item: t('Well done.') } },
  ],
  edges: [{ from: 'sm1', to: 'q1' }, { from: 'q1', to: 'sm2' }, { from: 'q1', to: 'q9' }],
};
const PATH = '/home/ana/fractions.mgf';

// Lesser findings that stay, each with its reason.
const KNOWN: Known[] = [];

async function start(page: Page, opened: string[] = [PATH]): Promise<void> {
  await page.addInitScript(
    ([files, openedFiles]) => {
      localStorage.clear();
      (window as unknown as { __mireltoSeed: unknown }).__mireltoSeed = {
        files, openedFiles, prefs: { uiLang: 'en' }, key: 'sk-or-test', saveAnswers: ['/home/ana/copy.mgf'],
      };
    },
    [{ [PATH]: JSON.stringify(course, null, 2) + '\n' }, opened] as const,
  );
  await page.goto('/index.html');
  if (opened.length) await expect(page.getByRole('tab', { name: 'fractions.mgf' })).toBeVisible();
  else await expect(page.getByRole('heading', { level: 1 })).toBeVisible();
}

/** Audits what the window shows in both schemes; `shot` keeps a picture of each under test-results/a11y-screens/. */
async function auditBoth(page: Page, screen: string, options: { frame?: Frame; shot?: boolean; known?: Known[] } = {}): Promise<void> {
  for (const scheme of ['light', 'dark'] as const) {
    await page.emulateMedia({ colorScheme: scheme, reducedMotion: 'reduce' });
    // The theme follows the system here; wait until the page has taken it.
    await expect.poll(() => page.evaluate(() => getComputedStyle(document.body).colorScheme)).toContain(scheme);
    await audit(options.frame ?? page, `editor: ${screen} (${scheme})`, { known: [...KNOWN, ...(options.known ?? [])], exclude: ['iframe'] });
    if (options.shot) await page.screenshot({ path: join(SCREENS_DIR, `editor-${screen.replace(/\W+/g, '-')}-${scheme}.png`) });
  }
}

const problemsBadge = (page: Page) => page.locator('.wb-badge');

test('the start page and the Map, with the course or a node in the inspector, pass the audit in light and dark', async ({ page }) => {
  await start(page, []);
  await auditBoth(page, 'start page', { shot: true });
  await start(page);
  await expect(page.locator('.react-flow__node')).toHaveCount(3, { timeout: 15_000 });
  await expect(problemsBadge(page)).toBeVisible({ timeout: 15_000 });
  await auditBoth(page, 'Map with the course information', { shot: true });
  await page.locator('.react-flow__node[data-id="q1"]').click();
  await expect(page.locator('.wb-side')).toContainText('q1', { timeout: 15_000 });
  await auditBoth(page, 'Map with a node in the inspector');
});

test('the JSON view passes the audit in light and dark', async ({ page }) => {
  await start(page);
  await page.locator('[data-view="json"]').click();
  await expect(page.locator('.cm-content')).toBeVisible({ timeout: 15_000 });
  await auditBoth(page, 'JSON view', { shot: true });
});

test('the preview and the player inside it pass the audit in light and dark', async ({ page }) => {
  await start(page);
  await page.locator('[data-view="preview"]').click();
  const frame = page.frameLocator('.wb-view iframe').first();
  await expect(frame.locator('.mirelto-player-welcome-title')).toBeVisible({ timeout: 15_000 });
  await auditBoth(page, 'Preview', { shot: true });
  const player = page.frames().find((f) => f !== page.mainFrame() && f.url() !== 'about:blank');
  expect(player).toBeDefined();
  // The player's page is transparent in the preview, over the stage; the audit inside the frame
  // cannot see behind it, so the frame is given the stage's colour, as the eye sees it.
  for (const scheme of ['light', 'dark'] as const) {
    await page.emulateMedia({ colorScheme: scheme, reducedMotion: 'reduce' });
    const colour = await page.locator('.wb-stage').evaluate((el) => getComputedStyle(el).backgroundColor);
    await player!.evaluate((c) => document.documentElement.style.setProperty('background', c, 'important'), colour);
    await audit(player!, `editor: Preview, the player inside (${scheme})`, { known: KNOWN });
  }
});

test('the problems panel and the agent panel pass the audit in light and dark', async ({ page }) => {
  await start(page);
  await problemsBadge(page).click();
  await expect(page.getByRole('region', { name: 'Problems' })).toBeVisible();
  await auditBoth(page, 'problems panel', { shot: true });
  await page.getByRole('button', { name: 'AI agent' }).click();
  // In the browser, without the desktop host, the panel settles on its notice that the agent needs the desktop app.
  await expect(page.locator('.wb-side[data-panel="agent"] .ag-notice.error')).toBeVisible();
  await auditBoth(page, 'agent panel', { shot: true });
});

test('the dialogs pass the audit in light and dark', async ({ page }) => {
  test.setTimeout(90_000);
  await start(page);
  await page.getByRole('button', { name: 'Quick guide' }).click();
  await expect(page.getByRole('dialog', { name: 'Quick guide' })).toBeVisible();
  await auditBoth(page, 'help dialog', { shot: true });
  await page.keyboard.press('Escape');

  await page.getByRole('button', { name: 'Preferences' }).click();
  await expect(page.getByRole('dialog', { name: 'Preferences' })).toBeVisible();
  await auditBoth(page, 'preferences dialog', { shot: true });
  await page.keyboard.press('Escape');

  await page.evaluate(() => (window as any).__mireltoWorkbench.docOps.update((d: any) => void (d.info.author = 'Bea'), 'info:author'));
  await page.getByRole('button', { name: 'Close tab: fractions.mgf' }).click();
  await expect(page.getByRole('alertdialog')).toBeVisible();
  await auditBoth(page, 'unsaved-changes dialog', { shot: true });
});

test('the insert palette, the course-languages dialog and the judgement probe pass the audit in light and dark', async ({ page }) => {
  await start(page);
  await page.getByRole('button', { name: 'Insert node' }).click();
  await expect(page.getByRole('menu', { name: 'Insert node' })).toBeVisible();
  await auditBoth(page, 'insert palette', {
    known: [{ rule: 'region', where: '.cv-palette-root', reason: 'a popup menu over the page, in a root of its own on the body so that the Map cannot clip it' }],
  });
  await page.keyboard.press('Escape');

  await page.evaluate(() => (window as any).__mireltoWorkbench.uiStore.setState({ modal: 'languages' }));
  await expect(page.getByRole('dialog')).toBeVisible();
  await auditBoth(page, 'course-languages dialog', { shot: true });
  await page.keyboard.press('Escape');
  await expect(page.getByRole('dialog')).toHaveCount(0);

  // A score node to try: the probe opens on a judgement node.
  await page.evaluate(() =>
    (window as any).__mireltoWorkbench.docOps.update((d: any) => {
      d.nodes.push({
        id: 's1', type: 'score', position: { x: 900, y: 0 }, title: [{ lang: 'en', text: 'How clear?' }],
        content: { state: { answer: 'An answer.' }, items: [{ key: 'clarity', instructions: 'How clear is it?', criteria: ['vague', 'clear'], points: [0, 100] }] },
      });
    }, 'insert'),
  );
  await page.evaluate(() => (window as any).__mireltoWorkbench.uiStore.setState({ modal: 'probe', probeNode: 's1' }));
  await expect(page.getByRole('dialog')).toBeVisible();
  await auditBoth(page, 'judgement probe', { shot: true });
});

/** Tabs forward until the focus is on what `wanted` picks; a walk that never gets there fails. */
async function tabTo(page: Page, wanted: string, limit = 60): Promise<void> {
  for (let i = 0; i < limit; i++) {
    if (await page.evaluate((s) => document.activeElement?.matches(s) ?? false, wanted)) return;
    await page.keyboard.press('Tab');
  }
  const at = await page.evaluate(() => document.activeElement?.outerHTML.slice(0, 120));
  throw new Error(`Tab never reached ${wanted}; the focus is on ${at}`);
}

async function expectFocusRing(page: Page): Promise<void> {
  const ring = await page.evaluate(() => {
    const s = getComputedStyle(document.activeElement!);
    return { style: s.outlineStyle, width: parseFloat(s.outlineWidth) };
  });
  expect(ring.style).not.toBe('none');
  expect(ring.width).toBeGreaterThanOrEqual(2);
}

test('a teacher works by keyboard alone: a new course, save as, the problems panel, a problem shown on the Map', async ({ page }) => {
  await start(page, []);
  await tabTo(page, '[data-action="new"]');
  await expectFocusRing(page);
  await page.keyboard.press('Enter');
  await expect(page.getByRole('tab', { selected: true })).toBeVisible();

  await page.keyboard.press('Control+Shift+S');
  await expect(page.getByRole('tab', { name: 'copy.mgf' })).toBeVisible();
  expect(await page.evaluate(() => (window as any).__mirelto.files.has('/home/ana/copy.mgf'))).toBe(true);

  // The new course has something to say; the badge's name carries its counts.
  await expect(problemsBadge(page)).toBeVisible();
  await tabTo(page, '[data-action="problems"]');
  await expectFocusRing(page);
  await expect(problemsBadge(page)).toHaveAccessibleName(/^Problems: .*\d/);
  await page.keyboard.press('Enter');
  const panel = page.getByRole('region', { name: 'Problems' });
  await expect(panel).toBeVisible();
  // The first problem is about the course (its author); the second names node sm1.
  await tabTo(page, '.wb-problem');
  await expectFocusRing(page);
  await page.keyboard.press('Tab');
  await expect(page.locator('.wb-problem').nth(1)).toBeFocused();
  await expect(page.locator('.wb-problem').nth(1)).toContainText('sm1');
  await page.keyboard.press('Enter');
  await expect.poll(() => page.evaluate(() => (window as any).__mireltoWorkbench.documentStore.getState().selection.nodes)).toEqual(['sm1']);
  await expect(page.locator('.react-flow__node[data-id="sm1"]')).toHaveClass(/selected/);
});

test('dialogs keep the focus inside while open and give it back on close; the toolbar and the tab strip take arrows', async ({ page }) => {
  await start(page);
  const inside = (selector: string) => page.evaluate((s) => !!document.activeElement?.closest(s), selector);

  // The quick guide, opened from its toolbar button by keyboard.
  await tabTo(page, '[data-action="help"]');
  await page.keyboard.press('Enter');
  const help = page.getByRole('dialog', { name: 'Quick guide' });
  await expect(help).toBeVisible();
  for (let i = 0; i < 6; i++) {
    await page.keyboard.press(i < 3 ? 'Tab' : 'Shift+Tab');
    expect(await inside('.wb-modal'), `Tab ${i}`).toBe(true);
  }
  await expect(page.locator('.wb-body')).toHaveAttribute('inert', '');
  await page.keyboard.press('Escape');
  await expect(help).toHaveCount(0);
  await expect(page.locator('[data-action="help"]')).toBeFocused();
  await expect(page.locator('.wb-body')).not.toHaveAttribute('inert', '');

  // Preferences by their shortcut, then back to the same button.
  await page.keyboard.press('Control+,');
  await expect(page.getByRole('dialog', { name: 'Preferences' })).toBeVisible();
  expect(await inside('.wb-modal')).toBe(true);
  await page.keyboard.press('Escape');
  await expect(page.locator('[data-action="help"]')).toBeFocused();
  // Along the toolbar with the arrows too.
  await page.keyboard.press('ArrowLeft');
  await expect(page.locator('[data-action="prefs"]')).toBeFocused();
  await page.keyboard.press('ArrowRight');
  await expect(page.locator('[data-action="help"]')).toBeFocused();

  // The unsaved-changes question from the active tab's close button; Cancel returns there.
  await page.evaluate(() => (window as any).__mireltoWorkbench.docOps.update((d: any) => void (d.info.author = 'Bea'), 'info:author'));
  const close = page.getByRole('button', { name: 'Close tab: fractions.mgf' });
  await page.getByRole('tab', { name: 'fractions.mgf' }).focus();
  await page.keyboard.press('Tab');
  await expect(close).toBeFocused();
  await expectFocusRing(page);
  await page.keyboard.press('Enter');
  const ask = page.getByRole('alertdialog');
  await expect(ask).toBeVisible();
  for (let i = 0; i < 5; i++) {
    await page.keyboard.press('Tab');
    expect(await inside('.wb-modal'), `Tab ${i}`).toBe(true);
  }
  await page.keyboard.press('Escape');
  await expect(ask).toHaveCount(0);
  await expect(close).toBeFocused();

  // A second course: Left and Right move along the tabs, Enter opens one.
  await page.keyboard.press('Control+n');
  await expect(page.getByRole('tab')).toHaveCount(2);
  await page.getByRole('tab', { name: 'fractions.mgf' }).focus();
  await page.keyboard.press('ArrowRight');
  await expect(page.getByRole('tab').nth(1)).toBeFocused();
  await page.keyboard.press('ArrowRight');
  await expect(page.getByRole('tab').nth(0)).toBeFocused();
  await page.keyboard.press('Enter');
  await expect(page.getByRole('tab', { name: 'fractions.mgf' })).toHaveAttribute('aria-selected', 'true');
});
