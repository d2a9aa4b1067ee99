// The editor's page cannot be led away, and frame documents cannot reach each
// other, in the real window: a main-frame navigation to another origin made by
// script leaves the page in place and hands the address to the user's browser;
// a frame document loaded in a frame made without the sandbox attribute is
// still an opaque origin. Scripts run in the page through WebKit's inspector.
import { createServer as createHttpServer } from 'node:http';
import { chmodSync } from 'node:fs';
import { freePort } from './lib/freePort.mjs';
import { inspectPage } from './lib/inspector.mjs';

const SUFFIX = ' — Mirelto Graph Editor';

// Another origin: a page that would load its picture if it were ever shown.
function startElsewhere() {
  const requests = [];
  const server = createHttpServer((req, res) => {
    requests.push(req.url);
    res.writeHead(200, { 'Content-Type': 'text/html' });
    res.end('<!doctype html><title>Elsewhere</title><img src="/picture.png"><h1>Elsewhere</h1>');
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () =>
      resolve({ base: `http://127.0.0.1:${server.address().port}`, requests, stop: () => server.close() }),
    );
  });
}

// The user's web browser and mail program: a desktop entry that writes down
// each address it is given.
function installRecordingBrowser(app) {
  const log = `${app.dir}/opened.txt`;
  const script = app.writeFile('browser.sh', `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`);
  chmodSync(script, 0o755);
  app.writeFile(
    'data/applications/mirelto-test-browser.desktop',
    `[Desktop Entry]\nType=Application\nName=Test browser\nExec=${script} %u\n` +
      'MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;\n',
  );
  app.writeFile(
    'config/mimeapps.list',
    '[Default Applications]\nx-scheme-handler/http=mirelto-test-browser.desktop\n' +
      'x-scheme-handler/https=mirelto-test-browser.desktop\nx-scheme-handler/mailto=mirelto-test-browser.desktop\n',
  );
  return () => (app.exists(log) ? app.readFile(log).split('\n').filter(Boolean) : []);
}

export default async function (app) {
  const elsewhere = await startElsewhere();
  const opened = installRecordingBrowser(app);
  const inspectorPort = await freePort();
  const path = app.writeFile('bounds.mgf', app.course({ title: 'Boundaries', nodes: 2 }));
  const editor = app.launch([path], {
    env: {
      MIRELTO_DEVTOOLS: '1',
      WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${inspectorPort}`,
      XDG_DATA_HOME: `${app.dir}/data`,
      XDG_CONFIG_HOME: `${app.dir}/config`,
    },
  });
  let page;
  try {
    const win = await app.waitForWindow(`bounds.mgf${SUFFIX}`, { timeout: 45000 });
    page = await inspectPage(app, inspectorPort);
    const home = await page.evaluate('location.href');
    app.assert(home.startsWith('mirelto://app/'), `the editor's page is at ${home}`);
    // Gone with the document if the main frame ever loads another one.
    await page.evaluate('(window.__staysHere = "the editor", true)');

    // A main-frame navigation that is not a link click, to another origin, and
    // clicked web and mail links: each goes to the user's programs instead (a
    // mail address with only the fields a mail program should take).
    const click = (url) =>
      `(() => { const a = document.createElement("a"); a.href = ${JSON.stringify(url)}; document.body.append(a); a.click(); a.remove(); return true; })()`;
    const attempts = [
      ['location', `${elsewhere.base}/page?by=location`, (url) => `(location.href = ${JSON.stringify(url)}, true)`],
      ['web link', 'https://example.org/guide', click],
      ['mail link', 'mailto:someone@example.org?subject=Hi&attach=%2Fetc%2Fpasswd', click, 'mailto:someone@example.org?subject=Hi'],
    ];
    for (const [how, url, code, outside = url] of attempts) {
      await page.evaluate(code(url));
      await app.waitFor(() => opened().includes(outside), { what: `${outside} in the user's programs (${how})`, timeout: 15000 });
      const still = await page.evaluate('({ href: location.href, mark: window.__staysHere })');
      app.assert(still.href === home && still.mark === 'the editor', `${how}: the page became ${JSON.stringify(still)}`);
    }
    app.assert(opened().length === attempts.length, `opened outside: ${opened()}`);
    app.assert(!elsewhere.requests.includes('/picture.png'), `the other origin's page was shown: ${elsewhere.requests}`);
    app.assert((await app.title(win)) === `bounds.mgf${SUFFIX}`, `the window's title is now ${await app.title(win)}`);

    // The preview's frame document, loaded twice more in frames without the
    // sandbox attribute: each is an opaque origin, so neither reaches the other.
    await app.key(win, 'ctrl+p');
    const frameUrl = await app.waitFor(
      () => page.evaluate('document.querySelector("iframe.pv-frame")?.src ?? ""').then((src) => src.startsWith('mirelto://frame/') && src),
      { what: 'the preview frame', timeout: 30000, interval: 250 },
    );
    await page.evaluate(`Promise.all(["a", "b"].map((name) => new Promise((loaded) => {
      const frame = document.createElement("iframe");
      frame.addEventListener("load", () => loaded(true), { once: true });
      frame.src = ${JSON.stringify(frameUrl)} + "?bare-" + name;
      document.body.appendChild(frame);
    })))`);
    for (const [self, other] of [['a', 'b'], ['b', 'a']]) {
      const seen = await page.evaluate(
        `(() => {
          // The two bare frames are the page's last two.
          const other = parent.frames[parent.frames.length - ${other === 'b' ? 1 : 2}];
          let reach = "read";
          try { other.document.title; } catch { reach = "blocked"; }
          return { origin: self.origin, reach };
        })()`,
        { frame: `${frameUrl}?bare-${self}` },
      );
      app.assert(seen.origin === 'null', `frame ${self} runs as ${JSON.stringify(seen)}`);
      app.assert(seen.reach === 'blocked', `frame ${self} read the other frame's document: ${JSON.stringify(seen)}`);
    }
    app.assert(!editor.exited, `the editor ended: ${editor.stderr()}`);
  } finally {
    page?.close();
    elsewhere.stop();
  }
}
