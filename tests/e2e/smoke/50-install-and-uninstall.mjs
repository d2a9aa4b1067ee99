// The editor installs like a Linux application and uninstalls without a trace:
// into an empty prefix, the desktop entry validates, a .mgf file has the course
// type under that prefix's data folders, the installed program opens a course
// with its own icon and desktop id, and uninstalling leaves the prefix empty again.
import { execFile } from 'node:child_process';
import { lstatSync, readdirSync } from 'node:fs';
import { join } from 'node:path';

const APP_ID = 'org.mirelto.grapheditor';

function run(cmd, args, options = {}) {
  return new Promise((resolve) => {
    execFile(cmd, args, { encoding: 'utf8', timeout: 300000, maxBuffer: 16 << 20, ...options }, (error, stdout, stderr) =>
      resolve({ code: error ? (typeof error.code === 'number' ? error.code : -1) : 0, stdout, stderr }),
    );
  });
}

// Every path under `dir` with its kind, sorted.
function snapshot(dir) {
  const out = [];
  const walk = (d) => {
    for (const name of readdirSync(d)) {
      const p = join(d, name);
      const st = lstatSync(p);
      out.push(`${st.isDirectory() ? 'd' : st.isSymbolicLink() ? 'l' : 'f'} ${p.slice(dir.length)}`);
      if (st.isDirectory()) walk(p);
    }
  };
  walk(dir);
  return out.sort();
}

export default async function (app) {
  const prefix = app.mkdir('prefix');
  // A prefix that already holds someone else's files: they must survive both ways.
  app.writeFile('prefix/share/applications/other.desktop', '[Desktop Entry]\nType=Application\nName=Other\nExec=true\n');
  const before = snapshot(prefix);
  const script = join(app.root, 'scripts/install-desktop.sh');

  const installed = await run(script, ['install', prefix, join(app.root, 'build')]);
  app.assert(installed.code === 0, `install failed: ${installed.stderr}`);
  const share = join(prefix, 'share');
  for (const rel of [`bin/mirelto-graph-editor`, `lib/mirelto-graph-editor/mirelto-graph-editor`,
    `share/applications/${APP_ID}.desktop`, `share/mime/packages/${APP_ID}.xml`,
    `share/icons/hicolor/scalable/apps/${APP_ID}.svg`, `share/icons/hicolor/48x48/apps/${APP_ID}.png`,
    `share/icons/hicolor/256x256/apps/${APP_ID}.png`]) {
    app.assert(app.exists(join(prefix, rel)), `not installed: ${rel}`);
  }

  // The teacher's guide comes with every picture it shows.
  const guide = join(share, 'mirelto-graph-editor/guia-do-professor.md');
  app.assert(app.exists(guide), 'the guide was not installed');
  const pictures = [...app.readFile(guide).matchAll(/\]\((img\/[^)\s]+)\)/g)].map((m) => m[1]);
  app.assert(pictures.length > 0, 'the installed guide shows no pictures');
  const missing = pictures.filter((rel) => !app.exists(join(share, 'mirelto-graph-editor', rel)));
  app.assert(missing.length === 0, `pictures of the guide not installed: ${missing.join(', ')}`);

  const valid = await run('desktop-file-validate', [join(share, `applications/${APP_ID}.desktop`)]);
  app.assert(valid.code === 0, `desktop-file-validate: ${valid.stdout}${valid.stderr}`);

  // The course type, as the desktop's file managers would see it from this prefix.
  const course = app.writeFile('work/fotossintese.mgf', app.course({ title: 'Fotossíntese', nodes: 3 }));
  const mimeEnv = { ...process.env, XDG_DATA_HOME: share, XDG_DATA_DIRS: `${share}:/usr/share`, XDG_CURRENT_DESKTOP: 'GNOME' };
  const type = await run('xdg-mime', ['query', 'filetype', course], { env: mimeEnv });
  app.assert(type.stdout.trim() === 'application/x-mirelto-course', `xdg-mime says ${JSON.stringify(type.stdout + type.stderr)}`);
  // The editor is the application for that type.
  const handler = await run('xdg-mime', ['query', 'default', 'application/x-mirelto-course'], { env: mimeEnv });
  app.assert(handler.stdout.trim() === `${APP_ID}.desktop`, `default application: ${JSON.stringify(handler.stdout)}`);

  // The installed program opens the course, as the entry's Exec line would.
  const editor = app.launch([course], { cwd: app.dir, bin: join(prefix, 'bin/mirelto-graph-editor') });
  const win = await app.waitForWindow('fotossintese.mgf — Mirelto Graph Editor', { timeout: 60000 });
  const props = await run('xprop', ['-id', String(win), 'WM_CLASS', '_NET_WM_ICON']);
  app.assert(props.stdout.includes(`"${APP_ID}"`), `the window's class: ${props.stdout.split('\n')[0]}`);
  app.assert(/_NET_WM_ICON\(CARDINAL\) = /.test(props.stdout), 'the window carries no icon');
  // The title changes a moment before the page paints the course's map.
  await app.waitFor(async () => (await app.inkFraction(await app.screenshot('50-installed-editor', win), 110)) > 0.01, {
    timeout: 30000,
    what: 'the course drawn in the installed editor',
  });
  await app.stopAll();
  app.assert(editor.exited, 'the installed editor did not stop');

  const removed = await run(script, ['uninstall', prefix]);
  app.assert(removed.code === 0, `uninstall failed: ${removed.stderr}`);
  const after = snapshot(prefix);
  app.assert(JSON.stringify(after) === JSON.stringify(before),
    `uninstall left the prefix changed:\n  before ${before.join(', ')}\n  after  ${after.join(', ')}`);
}
