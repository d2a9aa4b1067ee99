// With the dark theme chosen, the native parts are dark too: the menu bar, an
// open menu and a GTK dialog (the open-file dialog), read from real screenshots.
// The screenshots stay in test-results/smoke/ to be looked at.
import { execFileSync } from 'node:child_process';
import { menuItems } from '../atspi.mjs';

const APP = 'Mirelto Graph Editor';
const APP_ID = 'org.mirelto.grapheditor';
const SUFFIX = ` — ${APP}`;

/** Where a window is on the screen: {x, y, width, height}. */
function geometry(id) {
  const out = execFileSync('xdotool', ['getwindowgeometry', '--shell', String(id)], { encoding: 'utf8' });
  const value = Object.fromEntries(out.trim().split('\n').map((line) => line.split('=')).map(([k, v]) => [k, Number(v)]));
  return { x: value.X, y: value.Y, width: value.WIDTH, height: value.HEIGHT };
}

/** Mean brightness (0 black … 1 white) of a rectangle of a screenshot. */
function brightness(png, { x, y, width, height }) {
  const out = execFileSync('convert', [png, '-crop', `${width}x${height}+${x}+${y}`, '+repage', '-colorspace', 'Gray',
    '-format', '%[fx:mean]', 'info:'], { encoding: 'utf8' });
  return Number(out.trim());
}

export default async function (app) {
  const config = app.mkdir('config');
  app.writeFile('config/org.mirelto.grapheditor/prefs.json', JSON.stringify({ uiLang: 'en', theme: 'dark' }));
  const path = app.writeFile('dark.mgf', app.course({ title: 'Dark', nodes: 3 }));
  const editor = app.launch([path], { env: { XDG_CONFIG_HOME: config } });
  const win = await app.waitForWindow(`dark.mgf${SUFFIX}`, { timeout: 45000 });
  await app.waitFor(async () => (await app.inkFraction(await app.screenshot('45-dark-window', win), 40)) > 0.01, {
    what: 'the page to draw',
    timeout: 30000,
  });
  const at = geometry(win);
  // In the window's own screenshot: the menu bar on top, the page below the toolbar.
  const bar = { x: 0, y: 0, width: at.width, height: 24 };
  const page = { x: 0, y: 60, width: at.width, height: at.height - 60 };

  // The menu bar, then the File menu open over the page (a menu is a window of its own).
  let shot = await app.screenshot('45-dark-window', win);
  app.assert(brightness(shot, bar) < 0.3, `the menu bar is light: ${brightness(shot, bar)}`);
  app.assert(brightness(shot, page) < 0.3, `the page is light: ${brightness(shot, page)}`);
  await app.key(win, 'F10');
  await app.waitFor(async () => (await menuItems(APP_ID)).some((i) => i.name === 'Recent' && i.states.includes('visible')), {
    what: 'the open File menu',
  });
  shot = await app.screenshot('45-dark-menu');
  // On the whole screen, just below the bar's first title.
  const menu = { x: at.x + 4, y: at.y + 30, width: 180, height: 120 };
  app.assert(brightness(shot, menu) < 0.35, `the open menu is light: ${brightness(shot, menu)}`);
  await app.key(win, 'Escape');

  // A GTK dialog: Open.
  await app.key(win, 'ctrl+o');
  const dialog = await app.waitForWindow('Open…', { timeout: 20000 });
  const d = geometry(dialog);
  shot = await app.screenshot('45-dark-dialog', dialog);
  const whole = { x: 0, y: 0, width: d.width, height: d.height };
  app.assert(brightness(shot, whole) < 0.35, `the open-file dialog is light: ${brightness(shot, whole)}`);
  app.assert(!editor.exited, `the editor ended: ${editor.stderr()}`);
}
