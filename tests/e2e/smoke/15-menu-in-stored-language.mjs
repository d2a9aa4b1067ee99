// The menu bar speaks the author's stored language from its first frame on:
// the editor builds its first menu from the stored preferences, so the bar
// never shows another language until the page has loaded and said so itself.
import { menuBarLabels } from '../atspi.mjs';

const APP_ID = 'org.mirelto.grapheditor';
const SPANISH = ['Archivo', 'Editar', 'Ver', 'Insertar', 'Ventana', 'Ayuda'];

export default async function (app) {
  const config = app.mkdir('config');
  const recent = app.writeFile('recent.mgf', app.course({ title: 'Recent' }));
  app.writeFile('config/org.mirelto.grapheditor/prefs.json', JSON.stringify({ uiLang: 'es', recent: [recent] }));
  const editor = app.launch([], { env: { XDG_CONFIG_HOME: config } });

  // The bar as soon as the window shows it to assistive technology.
  const first = await app.waitFor(() => menuBarLabels(APP_ID), { timeout: 45000, what: 'the menu bar' });
  app.log(`first reading ${/ready after/.test(editor.stderr()) ? 'after' : 'before'} the interface was ready`);
  app.assert(JSON.stringify(first) === JSON.stringify(SPANISH), `the first menu bar: ${JSON.stringify(first)}`);

  await app.waitFor(() => /mirelto: ready after \d+ ms/.test(editor.stderr()), { timeout: 30000, what: 'the interface' });
  // The editor's own record: the menu was built before the window was shown,
  // every build is in Spanish, and the page's state sent before it asked for
  // the opened files (the same as the stored one) rebuilt nothing.
  const lines = editor.stderr().split('\n');
  const isBuild = (l) => l.startsWith('mirelto: menu built in ');
  const builds = lines.filter(isBuild);
  const shown = lines.findIndex((l) => l.startsWith('mirelto: window shown'));
  const ready = lines.findIndex((l) => /^mirelto: ready after/.test(l));
  app.assert(lines.findIndex(isBuild) >= 0 && shown > lines.findIndex(isBuild), `no menu before the window was shown:\n${editor.stderr()}`);
  app.assert(builds.every((l) => l === 'mirelto: menu built in es'), `a menu in another language: ${builds.join(', ')}`);
  const beforeReady = lines.slice(0, ready).filter(isBuild).length;
  app.assert(beforeReady === 1, `the menu was built ${beforeReady} times before the interface was ready`);
  app.assert(JSON.stringify(await menuBarLabels(APP_ID)) === JSON.stringify(SPANISH), 'the bar changed language');
  app.assert(!editor.exited, `the editor ended: ${editor.stderr()}`);
}
