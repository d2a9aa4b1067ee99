// Start with a course file, then hand a second one over from another folder:
// files served, bridge answering, file read, interface running, single instance.
import { join } from 'node:path';

const SUFFIX = ' — Mirelto Graph Editor';

export default async function (app) {
  const startDir = app.mkdir('start');
  app.writeFile('start/Alpha Course.mgf', app.course({ title: 'Alpha', nodes: 2 }));
  app.writeFile('start/notes.txt', 'not a course');
  app.mkdir('start/folder.json');
  const elsewhere = app.mkdir('elsewhere');
  app.writeFile('elsewhere/sub/beta.MGF', app.course({ title: 'Beta', nodes: 3 }));

  // Relative to the launch's folder (the host makes it absolute).
  // The text file, the folder named .json and the missing file are skipped without harm.
  const editor = app.launch(['Alpha Course.mgf', 'notes.txt', 'folder.json', 'missing.mgf'], { cwd: startDir });
  const win = await app.waitForWindow(`Alpha Course.mgf${SUFFIX}`, { timeout: 45000 });
  app.assert(!editor.exited, `the editor ended: ${editor.stderr()}`);
  const ready = /mirelto: ready after (\d+) ms/.exec(editor.stderr());
  app.assert(ready, 'the host did not report the interface asking for the opened files');
  app.log(`launch to ready: ${ready[1]} ms`);

  // A second launch from another folder with a relative path hands it over and ends.
  const second = app.launch([join('sub', 'beta.MGF')], { cwd: elsewhere });
  const code = await second.waitExit(20000);
  app.assert(code === 0, `the second launch ended with ${code}: ${second.stderr()}`);
  await app.waitForTitle(win, `beta.MGF${SUFFIX}`, { timeout: 20000 });
  app.assert(!editor.exited, 'the first editor ended after the hand-over');

  // Still one editor window.
  const titles = [];
  for (const id of await app.waitFor(async () => {
    const { execFileSync } = await import('node:child_process');
    return execFileSync('xdotool', ['search', '--onlyvisible', '--name', SUFFIX], { encoding: 'utf8' })
      .split('\n')
      .filter(Boolean);
  }, { what: 'the editor window list' })) {
    titles.push(await app.title(id));
  }
  app.assert(titles.length === 1, `expected one editor window, saw ${JSON.stringify(titles)}`);

  const shot = await app.screenshot('10-open-and-second-launch', win);
  // The native menu bar is drawn even when the page is not: judge the page only.
  const ink = await app.inkFraction(shot, 40);
  app.assert(ink > 0.001, `the page looks blank (${(ink * 100).toFixed(2)}% of its pixels drawn)`);
}
