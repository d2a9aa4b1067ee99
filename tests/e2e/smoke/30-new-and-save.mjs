// A new course with Ctrl+N, saved with Ctrl+S through the native save dialog:
// the proposed name is the title's slug, the file is written in the default
// style, and the checker's problems of a new course do not stop the save.
import { spawnSync } from 'node:child_process';
import { join } from 'node:path';

const SUFFIX = ' — Mirelto Graph Editor';

function findFile(dirs, name) {
  for (const dir of dirs) {
    const out = spawnSync('find', [dir, '-name', name, '-type', 'f'], { encoding: 'utf8' });
    const hit = (out.stdout || '').split('\n').find(Boolean);
    if (hit) return hit;
  }
  return null;
}

export default async function (app) {
  const editor = app.launch([], { cwd: app.dir });
  const win = await app.waitForWindow('Mirelto Graph Editor', { timeout: 45000 });
  app.assert(!editor.exited, `the editor ended: ${editor.stderr()}`);
  await app.waitFor(() => /mirelto: ready after/.test(editor.stderr()), { what: 'the interface to start', timeout: 30000 });

  // The interface speaks Portuguese on a fresh profile: the new course is "Novo curso".
  await app.key(win, 'ctrl+n');
  await app.waitForTitle(win, `Novo curso${SUFFIX}`, { timeout: 20000 });

  await app.key(win, 'ctrl+s');
  // The native save dialog, titled with the command's name in the interface language.
  const dialog = await app.waitForWindow(/^Salvar$/, { timeout: 20000 });
  await app.focus(dialog);
  await app.sleep(800);
  // The name field holds the proposed name; accepting it saves in the dialog's folder.
  await app.key(dialog, 'Return');

  const saved = await app.waitFor(() => findFile([app.dir, process.env.HOME || app.dir], 'novo-curso.mgf'), {
    what: 'the saved course file novo-curso.mgf',
    timeout: 20000,
  });
  await app.waitForTitle(win, `novo-curso.mgf${SUFFIX}`, { timeout: 20000 });

  const text = app.readFile(saved);
  app.assert(text.startsWith('{\n  "$schema": '), `not written in the default style: ${JSON.stringify(text.slice(0, 40))}`);
  app.assert(text.endsWith('}\n') && !text.endsWith('}\n\n'), 'the file should end with one line feed');
  const course = JSON.parse(text);
  app.assert(course.info['source-language'] === 'pt', `source language ${course.info['source-language']}`);
  app.assert(JSON.stringify(course.info.title) === JSON.stringify([{ lang: 'pt', text: 'Novo curso' }]), 'course title');
  app.assert(course.nodes.length === 1 && course.nodes[0].id === 'sm1', 'the new course holds one node sm1');

  // A new course has problems (no author, an empty first text); saving went ahead anyway.
  const check = spawnSync(join(app.root, 'tools/validate-course'), [saved], { encoding: 'utf8', cwd: app.root });
  app.assert(check.status === 1, `expected the checker to report errors (status ${check.status}): ${check.stdout}${check.stderr}`);
  app.assert(/info\.author/.test(check.stdout), `expected a problem about the author: ${check.stdout}`);

  const shot = await app.screenshot('30-new-and-save', win);
  const ink = await app.inkFraction(shot, 40);
  app.assert(ink > 0.001, `the page looks blank (${(ink * 100).toFixed(2)}% of its pixels drawn)`);
  app.log(`saved ${saved}`);
}
