// A native menu accelerator reaches the interface as a "menu" event: Ctrl+N
// ("new") makes it open a new course, whose name becomes the window's title.
// The page leaves Ctrl+N to the native menu, so nothing else can do this.
// Then the standard Quit item's accelerator closes the editor.
const APP = 'Mirelto Graph Editor';

export default async function (app) {
  const editor = app.launch([]);
  const win = await app.waitForWindow(APP, { timeout: 45000 });
  await app.waitFor(() => /mirelto: ready after \d+ ms/.test(editor.stderr()), {
    timeout: 30000,
    what: 'the interface to start',
  });
  app.assert(!editor.exited, `the editor ended: ${editor.stderr()}`);
  const before = await app.title(win);
  app.assert(before === APP, `no course should be open yet, the title is ${JSON.stringify(before)}`);

  await app.key(win, 'ctrl+n');
  await app.waitForTitle(win, new RegExp(`^(• )?Novo curso — ${APP}$`), { timeout: 15000 });

  await app.screenshot('20-menu-accelerator', win);
  app.assert(!editor.exited, `the editor ended: ${editor.stderr()}`);

  // Quit (Ctrl+Q) asks the window to close; with nothing unsaved the interface lets it.
  try {
    await app.key(win, 'ctrl+q');
  } catch (error) {
    // The window may be gone before xdotool lets go of the keys.
    if (!/BadWindow/.test(String(error))) throw error;
  }
  const code = await editor.waitExit(20000);
  app.assert(code === 0, `the editor ended with ${code}: ${editor.stderr()}`);
}
