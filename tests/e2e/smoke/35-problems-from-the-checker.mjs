// Problems in the real window: a broken course opens with the checker's counts on
// the problems badge, worked out in the checker's worker (the page itself never
// loads the checker), and the counts follow an edit and its undo.
import { execFileSync, spawnSync } from 'node:child_process';
import { join } from 'node:path';
import { freePort } from './lib/freePort.mjs';
import { inspectPage } from './lib/inspector.mjs';

const SUFFIX = ' — Mirelto Graph Editor';

/** The checker's counts for a course file, from the command-line tool that shares its code. */
function expectedCounts(app, file) {
  const run = spawnSync(join(app.root, 'tools/validate-course'), ['--json', file], { encoding: 'utf8', cwd: app.root });
  const result = JSON.parse(run.stdout);
  return { errors: result.errors, warnings: result.warnings };
}

// The badge's counts as the page shows them (none shown reads as 0).
const BADGE = `(() => {
  const badge = document.querySelector('.wb-badge');
  if (!badge) return null;
  const count = (kind) => Number(badge.querySelector('.' + kind)?.textContent.match(/\\d+/)?.[0] ?? 0);
  return { errors: count('err'), warnings: count('warn') };
})()`;

export default async function (app) {
  const course = JSON.parse(app.course({ title: 'Problems', nodes: 3 }));
  course.edges.push({ from: 'sm3', to: 'sm9' });
  const path = app.writeFile('problems.mgf', JSON.stringify(course, null, 2) + '\n');
  const broken = expectedCounts(app, path);
  app.assert(broken.errors === 1, `the fixture should have one error: ${JSON.stringify(broken)}`);
  const emptied = expectedCounts(app, app.writeFile('emptied.mgf', JSON.stringify({ ...course, nodes: [], edges: [] })));

  const port = await freePort();
  const editor = app.launch([path], { env: { MIRELTO_DEVTOOLS: '1', WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${port}` } });
  const win = await app.waitForWindow(`problems.mgf${SUFFIX}`, { timeout: 45000 });
  const page = await inspectPage(app, port);
  try {
    const same = (want) => async () => {
      const shown = await page.evaluate(BADGE);
      return shown && shown.errors === want.errors && shown.warnings === want.warnings ? shown : null;
    };
    await app.waitFor(same(broken), { what: `the badge to show ${JSON.stringify(broken)}`, timeout: 30000 });
    await app.screenshot('35-problems-badge', win);

    // The checker's worker is running, and the page itself never fetched the checker's
    // chunk: the counts came from the worker.
    const workers = [];
    page.on('Worker.workerCreated', (w) => workers.push(new URL(w.url).pathname));
    await page.call('Worker.enable');
    await app.waitFor(() => workers.some((p) => /\/checkerWorker-[\w-]+\.js$/.test(p)), {
      what: `the checker's worker among the page's workers (${workers.join(', ')})`,
      timeout: 10000,
    });
    const scripts = (await page.call('Page.getResourceTree')).frameTree.resources
      .filter((r) => r.type === 'Script')
      .map((r) => new URL(r.url).pathname);
    app.assert(scripts.some((p) => /\/index-[\w-]+\.js$/.test(p)), `the page's scripts are not listed: ${scripts.join(', ')}`);
    app.assert(!scripts.some((p) => /\/result-[\w-]+\.js$/.test(p)), `the page loaded the checker itself: ${scripts.join(', ')}`);

    // An edit (every node deleted) and its undo: the counts follow each.
    await app.waitFor(
      async () => {
        await app.focus(win);
        execFileSync('xdotool', ['mousemove', '--window', String(win), '700', '820', 'click', '1']);
        await app.key(win, 'ctrl+a');
        await app.key(win, 'Delete');
        return (await app.title(win)) === `• problems.mgf${SUFFIX}`;
      },
      { what: 'the nodes to be deleted', timeout: 30000, interval: 1000 },
    );
    await app.waitFor(same(emptied), { what: `the badge to show ${JSON.stringify(emptied)} after the delete`, timeout: 15000 });
    await app.key(win, 'ctrl+z');
    await app.waitFor(same(broken), { what: `the badge to show ${JSON.stringify(broken)} again after undo`, timeout: 15000 });
    app.assert(!editor.exited, `the editor ended: ${editor.stderr()}`);
  } finally {
    page.close();
  }
}
