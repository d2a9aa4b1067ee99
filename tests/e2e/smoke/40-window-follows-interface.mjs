// The native window follows the interface: the menu bar changes language with
// the stored preferences (read through the accessibility tree, as a screen
// reader sees the window), the page holds the keyboard focus from the start and
// again after a menu closed, course paths from the command line are absolute (a
// second launch of the same file shows its tab instead of opening another), and
// prefs.json keeps its members in the documented order.
import { join } from 'node:path';
import { menuBarLabels, menuItems } from '../atspi.mjs';

const APP = 'Mirelto Graph Editor';
const APP_ID = 'org.mirelto.grapheditor'; // the application's name on the accessibility bus
const SUFFIX = ` — ${APP}`;
const ORDER = ['uiLang', 'theme', 'ai', 'judge', 'agent', 'sidebar', 'recent'];
const AI_ORDER = ['model', 'temperature', 'maxTokens', 'timeout', 'url'];

export default async function (app) {
  const config = app.mkdir('config');
  const work = app.mkdir('work');
  app.mkdir('work/sub');
  app.writeFile('work/first.mgf', app.course({ title: 'First', nodes: 2 }));
  app.writeFile('work/second.mgf', app.course({ title: 'Second', nodes: 2 }));
  // Stored in a shuffled order, as an older version or a hand edit may leave it.
  app.writeFile('config/org.mirelto.grapheditor/prefs.json',
    JSON.stringify({ recent: [], ai: { url: 'https://openrouter.ai/api/v1/chat/completions', model: 'x/y' }, uiLang: 'en' }));
  const env = { XDG_CONFIG_HOME: config };

  // Relative paths, from the course's own folder.
  const editor = app.launch(['first.mgf', './sub/../second.mgf'], { cwd: work, env });
  const win = await app.waitForWindow(`second.mgf${SUFFIX}`, { timeout: 45000 });

  // 1. The window's menu bar is in English: the interface's set_menu reached what it shows.
  const labels = await app.waitFor(async () => {
    const now = await menuBarLabels(APP_ID);
    return now && now[0] === 'File' ? now : null;
  }, { timeout: 20000, what: 'the window\'s menu bar in English' });
  app.assert(JSON.stringify(labels) === JSON.stringify(['File', 'Edit', 'View', 'Insert', 'Window', 'Help']),
    `the menu bar shows ${JSON.stringify(labels)}`);

  // 2. The page has the keyboard focus without a click: Ctrl+1 goes to the first tab.
  await app.key(win, 'ctrl+1');
  await app.waitForTitle(win, `first.mgf${SUFFIX}`);
  // F10 opens the File menu: Recent has entries now, so it is available.
  const item = async (label) => (await menuItems(APP_ID)).find((i) => i.name === label);
  await app.key(win, 'F10');
  await app.waitFor(async () => (await item('Recent'))?.states.includes('sensitive'), {
    what: 'an available Recent submenu in the open File menu',
  });
  // Two menus to the right, View: the course's language fills Map language.
  await app.key(win, 'Right', 'Right');
  await app.waitFor(async () => (await item('Map language'))?.states.includes('sensitive'), {
    what: 'an available Map language submenu in the open View menu',
  });
  // Escape closes the menu; the page's keys work again at once.
  await app.key(win, 'Escape');
  await app.waitFor(async () => !(await item('Map language'))?.states.includes('visible'), { what: 'the menu to close' });
  await app.key(win, 'ctrl+2');
  await app.waitForTitle(win, `second.mgf${SUFFIX}`);

  // 3. Member order on the way to the host: prefs.json as the interface wrote it.
  const prefsPath = join(config, 'org.mirelto.grapheditor/prefs.json');
  const prefs = await app.waitFor(() => {
    const stored = JSON.parse(app.readFile(prefsPath));
    return stored.recent?.length === 2 ? stored : null;
  }, { what: 'prefs.json with both courses in Recent' });
  app.assert(JSON.stringify(Object.keys(prefs)) === JSON.stringify(ORDER), `prefs.json members: ${Object.keys(prefs)}`);
  app.assert(JSON.stringify(Object.keys(prefs.ai)) === JSON.stringify(AI_ORDER), `ai members: ${Object.keys(prefs.ai)}`);
  app.assert(prefs.ai.model === 'x/y', 'a stored value was lost');

  // 4. Absolute, normalised paths in Recent, whatever folder they were named from.
  const want = [join(work, 'second.mgf'), join(work, 'first.mgf')];
  app.assert(JSON.stringify(prefs.recent) === JSON.stringify(want), `Recent holds ${JSON.stringify(prefs.recent)}`);

  // 5. The same file by its absolute path from elsewhere shows its tab; no third tab.
  await app.key(win, 'ctrl+2');
  await app.waitForTitle(win, `second.mgf${SUFFIX}`);
  const again = app.launch([join(work, 'first.mgf')], { cwd: app.dir, env });
  app.assert((await again.waitExit(20000)) === 0, `the second launch failed: ${again.stderr()}`);
  await app.waitForTitle(win, `first.mgf${SUFFIX}`);
  await app.key(win, 'ctrl+9'); // the last tab: second.mgf unless a duplicate was added
  await app.waitForTitle(win, `second.mgf${SUFFIX}`);

  await app.screenshot('40-window-follows-interface', win);
  app.assert(!editor.exited, `the editor ended: ${editor.stderr()}`);
}
