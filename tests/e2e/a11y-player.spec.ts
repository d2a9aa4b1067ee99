// The exported player for a student and an author: every screen audited with axe-core in the
// light and the dark scheme, the whole way through by keyboard alone, and the restart dialog's
// focus (kept inside while open, given back on close).
import { expect, test, type Page } from '@playwright/test';
import { join } from 'node:path';
import { buildPlayerDocument } from '../../preview/exportDocument';
import { audit, SCREENS_DIR } from './axe';
import { playerFiles } from './playerFiles';

const files = playerFiles('mirelto-a11y-');
let template = '';
test.beforeAll(() => {
  template = files.template();
});

function open(page: Page, course: unknown): Promise<unknown> {
  return page.goto(files.write(buildPlayerDocument(template, course)));
}

const t = (text: string) => [{ lang: 'en', text }];
const chain = (ids: string[]) => ids.slice(1).map((to, i) => ({ from: ids[i], to }));

/** Every kind of step a student meets, in one line, with a section change half way. */
const everyStep = {
  info: {
    'course-id': '6a1f0c55-0d7b-4c43-8f0e-2b8f3d1c9e21', 'source-language': 'en', 'other-languages': ['fr'],
    title: [{ lang: 'en', text: 'Every step' }, { lang: 'fr', text: 'Chaque étape' }], author: 'Tester', version: '1.0.0', date: '2026-01-01', start: 'sm1',
    description: t('A course that shows each kind of step once.'),
  },
  nodes: [
    {
      id: 'sm1', type: 'static-md', title: t('Reading'),
      content: { item: t('Some **prose** with a [link](https://example.org).\n\n| A | B |\n|---|---|\n| 1 | 2 |\n\n```js\nconst a = 1;\n```\n\n> A quote.') },
    },
    {
      id: 'q1', type: 'quiz', title: t('Quiz'),
      content: {
        items: [{
          key: 'pick', question: t('Which one?'), feedback: t('Because.'),
          options: [{ label: t('Right'), value: 'right', correct: true }, { label: t('Wrong'), value: 'wrong' }],
        }],
      },
    },
    {
      id: 'f1', type: 'form', title: t('Form'),
      content: {
        instructions: t('Tell us.'),
        items: [
          { key: 'essay', type: 'text-area', label: t('Essay'), required: true, 'min-words': 2, 'max-words': 50 },
          { key: 'line', type: 'text-line', label: t('One line') },
          { key: 'kind', type: 'select', label: t('Kind'), options: [{ value: 'a', label: t('A') }, { value: 'b', label: t('B') }] },
          { key: 'one', type: 'radio', label: t('One of'), options: [{ value: 'x', label: t('X') }, { value: 'y', label: t('Y') }] },
          { key: 'many', type: 'check', label: t('Some of'), options: [{ value: 'x', label: t('X') }, { value: 'y', label: t('Y') }] },
        ],
      },
    },
    { id: 'b1', type: 'bool', title: t('Yes or no'), section: 2, content: { question: t('Ready?') } },
    {
      id: 'c1', type: 'choice', title: t('Decision'),
      content: { state: {}, items: [{ key: 'path', instructions: 'Which path?', criteria: { left: 'Go left', right: 'Go right' } }] },
    },
    {
      id: 's1', type: 'score', title: t('Measure'),
      content: { state: {}, items: [{ key: 'level', instructions: 'How clear?', criteria: ['Unclear', 'Clear'], points: [0, 100] }] },
    },
    { id: 'n1', type: 'noul', title: t('Check'), content: { state: {}, items: [{ key: 'yes', instructions: 'Is it done?' }] } },
    { id: 'dm1', type: 'dynamic-md', title: t('Written for you'), content: { prompt: t('Write') } },
  ],
  edges: chain(['sm1', 'q1', 'f1', 'b1', 'c1', 's1', 'n1', 'dm1']),
};

const next = (page: Page) => page.locator('[data-action="complete"]');
const title = (page: Page) => page.locator('.mirelto-player-step-title');

// Author content sits in sandboxed frames; it is the author's to make accessible.
const exclude = ['iframe[data-sandbox]'];

/** Audits the screen as it stands in both colour schemes; `shot` keeps a picture of each under test-results/a11y-screens/. */
async function auditBoth(page: Page, screen: string, shot = false): Promise<void> {
  for (const scheme of ['light', 'dark'] as const) {
    await page.emulateMedia({ colorScheme: scheme, reducedMotion: 'reduce' });
    await audit(page, `player: ${screen} (${scheme})`, { exclude });
    if (shot) await page.screenshot({ path: join(SCREENS_DIR, `player-${screen.replace(/\W+/g, '-')}-${scheme}.png`) });
  }
}

test('every player screen passes the audit in light and dark', async ({ page }) => {
  test.setTimeout(90_000);
  // The AI-written step waits on a chat host's sampler until the test makes it fail.
  await page.addInitScript(() => {
    const w = window as unknown as { claude: unknown; failAi: () => void };
    let fail: (e: Error) => void = () => undefined;
    w.failAi = () => fail(new Error('the model is away'));
    w.claude = { use: (name: string) => (name === 'sample' ? () => new Promise((_, reject) => (fail = reject)) : null) };
  });
  await open(page, everyStep);
  await expect(page.locator('.mirelto-player-welcome-title')).toHaveText('Every step');
  await auditBoth(page, 'welcome');

  await page.getByRole('button', { name: 'Start', exact: true }).click();
  await expect(title(page)).toHaveText('Reading');
  await auditBoth(page, 'reading');
  await next(page).click();

  await expect(title(page)).toHaveText('Quiz');
  await auditBoth(page, 'quiz');
  await page.getByRole('button', { name: /Wrong/ }).click();
  await expect(page.locator('.mirelto-player-step-verdict-no')).toBeVisible();
  await auditBoth(page, 'quiz answered', true);
  await next(page).click();

  await expect(title(page)).toHaveText('Form');
  await page.getByLabel('Essay').fill('one');
  await expect(page.locator('[data-words="essay"]')).toHaveClass(/-off/);
  await auditBoth(page, 'form');
  await page.getByLabel('Essay').fill('two words');
  await next(page).click();

  await expect(title(page)).toHaveText('Yes or no');
  await page.getByRole('button', { name: 'Yes', exact: true }).click();
  await auditBoth(page, 'yes or no');
  await next(page).click();

  await expect(title(page)).toHaveText('Decision');
  await page.getByRole('button', { name: /left/ }).click();
  await auditBoth(page, 'judgement panel, decision');
  await next(page).click();
  await expect(title(page)).toHaveText('Measure');
  await auditBoth(page, 'judgement panel, measure', true);
  await next(page).click();
  await expect(title(page)).toHaveText('Check');
  await auditBoth(page, 'judgement panel, check');
  await next(page).click();

  await expect(title(page)).toHaveText('Written for you');
  await expect(page.locator('.mirelto-player-step-pending')).toBeVisible();
  await auditBoth(page, 'AI-written page, waiting');
  await page.evaluate(() => (window as unknown as { failAi: () => void }).failAi());
  await expect(page.locator('.mirelto-player-step-notice')).toBeVisible();
  await auditBoth(page, 'AI-written page, failed');

  await page.locator('.mirelto-player-journey-done').nth(1).getByRole('button').click();
  await expect(page.locator('.mirelto-player-review')).toBeVisible();
  await auditBoth(page, 'review', true);
  await page.getByRole('button', { name: 'Back to the current step' }).click();
  // Back on the AI-written step, it asks again.
  await expect(page.locator('.mirelto-player-step-pending')).toBeVisible();
  await page.evaluate(() => (window as unknown as { failAi: () => void }).failAi());
  await next(page).click();
  await expect(page.locator('.mirelto-player-finish-title')).toHaveText('Course finished!');
  await auditBoth(page, 'finish');

  await page.getByRole('button', { name: 'Start over' }).click();
  await expect(page.getByRole('dialog')).toBeVisible();
  await auditBoth(page, 'restart dialog', true);
});

test('a student takes a course with the keyboard alone: start, a quiz, a review, finish', async ({ page }) => {
  const c = {
    info: { ...everyStep.info, 'other-languages': [], start: 'sm1' },
    nodes: [everyStep.nodes[0], everyStep.nodes[1], { id: 'sm2', type: 'static-md', title: t('Last words'), content: { item: t('Done.') } }],
    edges: [{ from: 'sm1', to: 'q1' }, { from: 'q1', to: 'sm2' }],
  };
  await open(page, c);
  const focused = () => page.evaluate(() => {
    const el = document.activeElement as HTMLElement | null;
    return el ? (el.getAttribute('data-action') ?? el.className) : null;
  });
  /** Tabs forward until the focus is on what `wanted` picks (a stuck walk fails instead of looping). */
  async function tabTo(wanted: string) {
    for (let i = 0; i < 30; i++) {
      if (await page.evaluate((s) => document.activeElement?.matches(s) ?? false, wanted)) return;
      await page.keyboard.press('Tab');
    }
    throw new Error(`Tab never reached ${wanted}; the focus is on ${await focused()}`);
  }
  async function ringShown(): Promise<void> {
    const outline = await page.evaluate(() => {
      const s = getComputedStyle(document.activeElement!);
      return { style: s.outlineStyle, width: parseFloat(s.outlineWidth) };
    });
    expect(outline.style).not.toBe('none');
    expect(outline.width).toBeGreaterThanOrEqual(2);
  }

  await tabTo('[data-action="start"]');
  await ringShown();
  await page.keyboard.press('Enter');
  await expect(title(page)).toHaveText('Reading');
  // The opened step's heading has the focus, so the next Tab starts from the step.
  await expect(title(page)).toBeFocused();
  await tabTo('[data-action="complete"]');
  await ringShown();
  await page.keyboard.press('Enter');

  await expect(title(page)).toHaveText('Quiz');
  await tabTo('[data-action="quiz-option"][data-option="0"]');
  await ringShown();
  await page.keyboard.press('Space');
  await expect(page.locator('.mirelto-player-step-verdict-ok')).toHaveText('Correct');
  // The answered options are disabled: the focus goes on to "Next" instead of being dropped.
  await expect(next(page)).toBeFocused();
  await page.keyboard.press('Enter');

  // The journey's items are buttons in a list: review the first step, come back.
  await expect(title(page)).toHaveText('Last words');
  await expect(page.locator('.mirelto-player-journey > li')).toHaveCount(4);
  await page.keyboard.press('Shift+Tab');
  await tabTo('.mirelto-player-journey-done button');
  await ringShown();
  await page.keyboard.press('Enter');
  await expect(page.locator('.mirelto-player-review')).toBeVisible();
  await expect(title(page)).toHaveText('Reading');
  await tabTo('.mirelto-player-review [data-action="back"]');
  await page.keyboard.press('Enter');
  await expect(title(page)).toHaveText('Last words');
  await tabTo('[data-action="complete"]');
  await page.keyboard.press('Enter');
  await expect(page.locator('.mirelto-player-finish-title')).toHaveText('Course finished!');
  await expect(page.locator('.mirelto-player-finish-title')).toBeFocused();
});

test('the restart dialog keeps the focus inside while open and gives it back to the restart button', async ({ page }) => {
  await open(page, everyStep);
  await page.getByRole('button', { name: 'Start', exact: true }).click();
  const restart = page.locator('[data-action="restart"]');
  await restart.focus();
  await page.keyboard.press('Enter');
  const dialog = page.getByRole('dialog');
  await expect(dialog).toHaveAccessibleName('Erase your progress and start this course over?');
  await expect(page.locator('[data-action="restart-confirm"]')).toBeFocused();
  const inside = () => page.evaluate(() => !!document.activeElement?.closest('[role="dialog"]'));
  for (const key of ['Tab', 'Tab', 'Tab', 'Shift+Tab', 'Shift+Tab', 'Shift+Tab']) {
    await page.keyboard.press(key);
    expect(await inside(), `after ${key}`).toBe(true);
  }
  // Nothing behind the dialog answers a click or a key meanwhile.
  await expect(page.locator('.mirelto-player-bar')).toHaveAttribute('inert', '');
  await page.keyboard.press('Escape');
  await expect(dialog).toHaveCount(0);
  await expect(restart).toBeFocused();
  await expect(page.locator('.mirelto-player-bar')).not.toHaveAttribute('inert', '');

  // Cancel gives the focus back too; confirming lands on the welcome screen's Start.
  await page.keyboard.press('Enter');
  await page.locator('[data-action="restart-cancel"]').press('Enter');
  await expect(restart).toBeFocused();
  await page.keyboard.press('Enter');
  await page.locator('[data-action="restart-confirm"]').press('Enter');
  await expect(page.locator('[data-action="start"]')).toBeFocused();
});

test('a right-to-left course passes the audit, its journey reading from the right', async ({ page }) => {
  const ar = (text: string) => [{ lang: 'ar', text }];
  const c = {
    info: { ...everyStep.info, 'source-language': 'ar', 'other-languages': [], title: ar('دورة'), description: ar('وصف') },
    nodes: [
      { id: 'sm1', type: 'static-md', title: ar('البداية'), content: { item: ar('نص') } },
      { id: 'sm2', type: 'static-md', title: ar('النهاية'), content: { item: ar('نص') } },
    ],
    edges: [{ from: 'sm1', to: 'sm2' }],
  };
  await open(page, c);
  await expect(page.locator('html')).toHaveAttribute('dir', 'rtl');
  await page.getByRole('button', { name: 'ابدأ' }).click();
  await next(page).click();
  await expect(title(page)).toHaveText('النهاية');
  await auditBoth(page, 'right-to-left step');
  // The done step comes first, at the right; within an item the dot stands right of its text.
  const done = await page.locator('.mirelto-player-journey-done').boundingBox();
  const current = await page.locator('.mirelto-player-journey-current').boundingBox();
  expect(done!.x).toBeGreaterThan(current!.x);
  const dot = await page.locator('.mirelto-player-journey-current .mirelto-player-journey-dot').boundingBox();
  const text = await page.locator('.mirelto-player-journey-current .mirelto-player-journey-text').boundingBox();
  expect(dot!.x).toBeGreaterThan(text!.x);
});
