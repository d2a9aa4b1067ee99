// A preferences file nested 200,000 levels deep once ended every launch with a
// crash in the JSON writer: the editor must start, open its course and stay up.
const SUFFIX = ' — Mirelto Graph Editor';

export default async function (app) {
  const config = app.mkdir('config');
  app.writeFile('config/org.mirelto.grapheditor/prefs.json', '['.repeat(200000) + ']'.repeat(200000));
  app.writeFile('Deep.mgf', app.course({ title: 'Deep', nodes: 2 }));

  const editor = app.launch(['Deep.mgf'], { env: { XDG_CONFIG_HOME: config } });
  const win = await app.waitForWindow(`Deep.mgf${SUFFIX}`, { timeout: 45000 });
  // The page read the preferences before it opened the course; give a late crash its chance.
  await app.sleep(1000);
  app.assert(!editor.exited, `the editor ended (${editor.exitCode}): ${editor.stderr()}`);
  await app.screenshot('40-deep-prefs', win);
}
