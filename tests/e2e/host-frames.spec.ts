// Frame documents: the editor's page runs no inline script, yet the documents it
// makes for frames (the player preview) do, under their own policy.
import { expect, test } from '@playwright/test';

const REPORTER = '<!doctype html><script>parent.postMessage("inline ran", "*")</script><p>frame</p>';

async function messageFromFrame(page: import('@playwright/test').Page, src: 'frame' | 'blob') {
  return page.evaluate(
    async ({ html, src }) => {
      const url =
        src === 'frame'
          ? await window.__mirelto!.frameDocument(html)
          : URL.createObjectURL(new Blob([html], { type: 'text/html' }));
      return new Promise<string>((resolve) => {
        const frame = document.createElement('iframe');
        frame.sandbox.add('allow-scripts');
        window.addEventListener('message', (e) => {
          if (e.source === frame.contentWindow) resolve(String(e.data));
        });
        setTimeout(() => resolve('silent'), 3000);
        frame.src = url;
        document.body.appendChild(frame);
      });
    },
    { html: REPORTER, src },
  );
}

test('a frame document runs its inline script; the same text as a blob frame stays silent', async ({ page }) => {
  await page.goto('/index.html');
  await page.waitForFunction(() => window.__mirelto !== undefined);
  expect(await messageFromFrame(page, 'frame')).toBe('inline ran');
  expect(await messageFromFrame(page, 'blob')).toBe('silent');
});

test('a frame document cannot fetch anything', async ({ page }) => {
  await page.goto('/index.html');
  await page.waitForFunction(() => window.__mirelto !== undefined);
  const html =
    '<!doctype html><script>fetch("/index.html").then(() => parent.postMessage("fetched", "*"), ' +
    '() => parent.postMessage("blocked", "*"))</script>';
  const answer = await page.evaluate(async (doc) => {
    const url = await window.__mirelto!.frameDocument(doc);
    return new Promise<string>((resolve) => {
      const frame = document.createElement('iframe');
      frame.sandbox.add('allow-scripts');
      window.addEventListener('message', (e) => resolve(String(e.data)));
      frame.src = url;
      document.body.appendChild(frame);
    });
  }, html);
  expect(answer).toBe('blocked');
});

test('a frame document is an opaque origin even in a frame made without the sandbox attribute', async ({ page }) => {
  await page.goto('/index.html');
  await page.waitForFunction(() => window.__mirelto !== undefined);
  const html =
    '<!doctype html><script>let reach = "blocked"; try { reach = parent.document.title; } catch {} ' +
    'parent.postMessage(JSON.stringify({ origin: self.origin, reach }), "*")</script>';
  const answers = await page.evaluate(async (doc) => {
    const one = async () => {
      const url = await window.__mirelto!.frameDocument(doc);
      return new Promise<string>((resolve) => {
        const frame = document.createElement('iframe');
        window.addEventListener('message', (e) => {
          if (e.source === frame.contentWindow) resolve(String(e.data));
        });
        frame.src = url;
        document.body.appendChild(frame);
      });
    };
    return [await one(), await one()];
  }, html);
  for (const answer of answers) expect(JSON.parse(answer)).toEqual({ origin: 'null', reach: 'blocked' });
});
