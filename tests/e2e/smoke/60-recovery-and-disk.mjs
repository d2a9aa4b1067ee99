// Nothing lost: an editor killed with unsaved changes offers them back on the next
// start (restored unsaved, bound to the file, Save writes there); a clean course
// rewritten by another program is read again when its tab comes on screen; with
// unsaved edits, Save over a rewritten file asks first and Cancel leaves it.
import { execFileSync } from 'node:child_process';
import { readdirSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { freePort } from './lib/freePort.mjs';
import { inspectPage } from './lib/inspector.mjs';

const SUFFIX = ' — Mirelto Graph Editor';

function recoveryEntries(stateHome) {
  const folder = join(stateHome, 'org.mirelto.grapheditor/recovery');
  if (!existsSync(folder)) return [];
  const found = [];
  for (const editor of readdirSync(folder)) {
    for (const name of readdirSync(join(folder, editor))) if (name.endsWith('.json')) found.push(join(editor, name));
  }
  return found;
}

// Keys go to the page once it was clicked: an empty part of the Map, or the
// question dialog's text in the middle of the window.
function click(win, x, y) {
  execFileSync('xdotool', ['mousemove', '--window', String(win), String(x), String(y), 'click', '1']);
}

// Keys can be lost while the page settles: act, and act again until the title shows it.
async function repeatUntilTitle(app, win, title, what, act) {
  await app.waitFor(async () => {
    await act();
    try {
      await app.waitForTitle(win, title, { timeout: 3000 });
      return true;
    } catch {
      return false;
    }
  }, { what, timeout: 30000 });
}

async function start(app, args, env = {}) {
  const editor = app.launch(args, { env });
  const win = await app.waitForWindow(/Mirelto Graph Editor$/, { timeout: 45000 });
  await app.waitFor(() => /mirelto: ready after/.test(editor.stderr()), { what: 'the interface to start', timeout: 30000 });
  return { editor, win };
}

export default async function (app) {
  const path = app.writeFile('rec.mgf', app.course({ title: 'Recovery', nodes: 3 }) + '\n');
  const original = app.readFile(path);

  // 1. An unsaved change, kept for recovery a moment later; then the editor is killed.
  let { editor, win } = await start(app, [path]);
  await app.waitForTitle(win, `rec.mgf${SUFFIX}`, { timeout: 20000 });
  // The Map loads its code on first use: wait until it has drawn the nodes.
  await app.waitFor(async () => (await app.inkFraction(await app.screenshot('60-recovery-map', win), 110)) > 0.001, {
    what: 'the Map to draw',
    timeout: 30000,
  });
  // Keys reach the page once it has settled under the click: select all and delete
  // again until the course shows as changed.
  await repeatUntilTitle(app, win, `• rec.mgf${SUFFIX}`, 'the nodes to be deleted', async () => {
    await app.focus(win);
    click(win, 700, 820);
    await app.key(win, 'ctrl+a');
    await app.key(win, 'Delete');
  });
  await app.waitFor(() => recoveryEntries(app.stateHome).length === 1, { what: 'the recovery entry', timeout: 15000 });
  editor.kill('SIGKILL');
  await editor.waitExit(10000);
  await app.stopAll();
  app.assert(app.readFile(path) === original, 'the course file must be untouched before any save');

  // 2. The next start offers it back; Restore (the focused choice) opens it unsaved under its path.
  // This start lets the step read the page, through WebKit's inspector.
  const inspectorPort = await freePort();
  ({ editor, win } = await start(app, [], { MIRELTO_DEVTOOLS: '1', WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${inspectorPort}` }));
  const page = await inspectPage(app, inspectorPort);
  await app.sleep(1500);
  await app.screenshot('60-recovery-dialog', win);
  await app.focus(win);
  click(win, 720, 440);
  await app.key(win, 'Return');
  await app.waitForTitle(win, `• rec.mgf${SUFFIX}`, { timeout: 15000 });
  await app.key(win, 'ctrl+s');
  await app.waitForTitle(win, `rec.mgf${SUFFIX}`, { timeout: 15000 });
  const saved = JSON.parse(app.readFile(path));
  app.assert(Array.isArray(saved.nodes) && saved.nodes.length === 0, `the restored edit was not saved: ${saved.nodes?.length} nodes`);
  // Only this editor's own entry could be left, and saving removed it; the killed one's was discarded.
  await app.waitFor(() => recoveryEntries(app.stateHome).length === 0, { what: 'no recovery entry after the save', timeout: 10000 });

  // 3. Another program rewrites the clean course; when its tab comes back it is read again
  //    (as one undo step: undoing it makes the document differ from the file).
  const other = app.writeFile('other.mgf', app.course({ title: 'Other', nodes: 1 }) + '\n');
  // A second launch hands the file over to the running editor.
  const second = app.launch([other]);
  await second.waitExit(20000);
  await app.waitForTitle(win, `other.mgf${SUFFIX}`, { timeout: 20000 });
  app.writeFile(path, app.course({ title: 'Rewritten', nodes: 5 }) + '\n');
  await app.key(win, 'ctrl+1');
  await app.waitForTitle(win, `rec.mgf${SUFFIX}`, { timeout: 15000 });
  // The saved course had no nodes, the rewritten one has five: the reload is in once
  // they are drawn. Undo before that would take back the earlier delete instead.
  await app.waitFor(async () => (await page.evaluate('document.querySelectorAll(".react-flow__node").length')) >= 5, {
    what: 'the rewritten course on the Map',
    timeout: 30000,
  });
  await repeatUntilTitle(app, win, `• rec.mgf${SUFFIX}`, 'Undo to take back the reload', () => app.key(win, 'ctrl+z'));

  // 4. Unsaved edits and a file rewritten again: Save asks; Cancel (Escape) leaves their text.
  const theirs = app.course({ title: 'Theirs', nodes: 4 }) + '\n';
  app.writeFile(path, theirs);
  await app.key(win, 'ctrl+s');
  await app.sleep(1500);
  await app.screenshot('60-save-asks', win);
  await app.focus(win);
  click(win, 720, 440);
  await app.key(win, 'Escape');
  await app.sleep(1000);
  app.assert(app.readFile(path) === theirs, 'Cancel must leave the file as the other program wrote it');
  app.assert((await app.title(win)) === `• rec.mgf${SUFFIX}`, 'the document stays unsaved after Cancel');
  app.assert(!editor.exited, `the editor ended: ${editor.stderr()}`);
  page.close();
}
