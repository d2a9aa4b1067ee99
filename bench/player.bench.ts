// Player bars: template size before the course, an exported 500-node course's time to the welcome
// screen in Chromium, and the script time of completing one step on it.
import { chromium } from 'playwright-core';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { buildPlayerDocument } from '../preview/exportDocument';
import { replaceBootText } from '../player/boot';
// @ts-expect-error: the build script is plain JavaScript without type declarations.
import { buildTemplate } from '../player/build.mjs';

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const tl = (text: string) => [{ lang: 'en', text }];

function generatedCourse(n: number) {
  const nodes: unknown[] = [];
  const edges: unknown[] = [];
  for (let i = 1; i <= n; i++) {
    const kind = i % 10;
    const section = 1 + Math.floor((i - 1) / 50);
    if (kind === 3) {
      nodes.push({ id: 'q' + i, type: 'quiz', section, title: tl('Quiz ' + i), content: { items: [{ key: 'pick', question: tl('Which **one** is right, $x^2$?'), options: [{ value: 'a', label: tl('A'), correct: true }, { value: 'b', label: tl('B'), correct: false }], feedback: tl('Because.') }] } });
    } else if (kind === 6) {
      nodes.push({ id: 'f' + i, type: 'form', section, title: tl('Form ' + i), content: { instructions: tl('Write a little.'), items: [{ key: 'text', type: 'text-area', label: tl('Answer'), 'max-words': 80 }] } });
    } else {
      nodes.push({ id: 'sm' + i, type: 'static-md', section, title: tl('Reading ' + i), content: { item: tl('# Part ' + i + '\n\nSome **text** with a [link](https://example.org) and a list:\n\n- one\n- two\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n```\ncode ' + i + '\n```') } });
    }
  }
  const ids = nodes.map((node) => (node as { id: string }).id);
  for (let i = 0; i < ids.length - 1; i++) {
    if (ids[i].startsWith('q')) edges.push({ from: ids[i], to: ids[Math.min(ids.length - 1, i + 2)], when: { key: ids[i] + '.percent', operator: 'gte', value: 100 } });
    edges.push({ from: ids[i], to: ids[i + 1] });
  }
  return {
    info: { 'course-id': '9d1f0c8e-5b7a-4e51-8a0c-2f6d4b3e1a77', 'source-language': 'en', 'other-languages': [], title: tl('Generated'), author: 'Bench', version: '1.0.0', date: '2026-01-01', start: ids[0], sections: Array.from({ length: 10 }, (_, s) => ({ number: s + 1, title: tl('Section ' + (s + 1)) })) },
    nodes,
    edges,
  };
}

async function main(): Promise<void> {
  const { html: template } = (await buildTemplate()) as { html: string };
  const empty = replaceBootText(template, '{}');
  const kb = Buffer.byteLength(empty, 'utf8') / 1024;
  console.log(`player template before the course: ${kb.toFixed(1)} KB (bar 80 KB) ${kb <= 80 ? 'ok' : 'OVER'}`);

  const dir = mkdtempSync(join(tmpdir(), 'mirelto-player-bench-'));
  const file = join(dir, 'generated-player.html');
  const doc = buildPlayerDocument(template, generatedCourse(500));
  writeFileSync(file, doc);
  console.log(`exported 500-node course: ${(Buffer.byteLength(doc) / 1024).toFixed(0)} KB`);
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu'] });
  try {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.addInitScript(() => {
      const w = window as unknown as { __welcomeAt?: number };
      new MutationObserver((_m, observer) => {
        if (document.querySelector('.mirelto-player-welcome')) {
          w.__welcomeAt = performance.now();
          observer.disconnect();
        }
      }).observe(document, { childList: true, subtree: true });
    });
    const url = pathToFileURL(file).href;
    const welcome: number[] = [];
    for (let run = 0; run < 9; run++) {
      await page.goto(url, { waitUntil: 'load' });
      const at = await page.evaluate(() => (window as unknown as { __welcomeAt?: number }).__welcomeAt ?? NaN);
      if (run > 0) welcome.push(at);
      await page.evaluate(() => localStorage.clear());
    }
    const w = median(welcome);
    console.log(`navigation to welcome screen: median ${w.toFixed(1)} ms over ${welcome.length} loads (bar 300 ms) ${w <= 300 ? 'ok' : 'OVER'}`);

    for (const reducedMotion of ['no-preference', 'reduce'] as const) {
      const stepPage = await browser.newPage({ reducedMotion });
      await stepPage.goto(url, { waitUntil: 'load' });
      await stepPage.click('[data-action="start"]');
      const steps: number[] = [];
      // One step every two seconds, as a quick student would: each burst of confetti is gone before the next.
      for (let i = 0; i < 12; i++) {
        await stepPage.waitForTimeout(1900);
        const ms = await stepPage.evaluate(() => {
          const quiz = document.querySelector('[data-action="quiz-option"]') as HTMLElement | null;
          quiz?.click();
          const next = document.querySelector('[data-action="complete"]') as HTMLButtonElement;
          const t0 = performance.now();
          next.click();
          return performance.now() - t0;
        });
        steps.push(ms);
      }
      const s = median(steps);
      const label = reducedMotion === 'reduce' ? 'completing a step (reduced motion, no confetti)' : 'completing a step';
      console.log(`${label}: median ${s.toFixed(2)} ms of script time, worst ${Math.max(...steps).toFixed(2)} ms over ${steps.length} steps (bar 16 ms) ${s <= 16 ? 'ok' : 'OVER'}`);
      await stepPage.close();
    }
  } finally {
    await browser.close();
    rmSync(dir, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
