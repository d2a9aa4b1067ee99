// The Map in the real window: a course opens with its nodes drawn (their type
// colour on screen), Ctrl+A then Delete removes them all, Ctrl+Z brings them back.
import { execFileSync } from 'node:child_process';

const SUFFIX = ' — Mirelto Graph Editor';
// The colour of a text node's top border and minimap shape.
const TEXT_NODE = '#4f7cff';

// Share of the picture (below the menu bar) within a small distance of a colour.
function colourShare(png, colour, top = 40) {
  const out = execFileSync(
    'convert',
    [png, '-crop', `+0+${top}`, '+repage', '-fuzz', '8%', '-fill', 'black', '+opaque', colour, '-fill', 'white', '-opaque', colour, '-colorspace', 'Gray', '-format', '%[fx:mean]', 'info:'],
    { encoding: 'utf8' },
  );
  return Number(out.trim());
}

export default async function (app) {
  const path = app.writeFile('map.mgf', app.course({ title: 'Map smoke', nodes: 6 }));
  const editor = app.launch([path]);
  const win = await app.waitForWindow(`map.mgf${SUFFIX}`, { timeout: 45000 });
  app.assert(!editor.exited, `the editor ended: ${editor.stderr()}`);

  const drawn = await app.waitFor(
    async () => {
      const share = colourShare(await app.screenshot('40-map-open', win), TEXT_NODE);
      return share > 0.0005 ? share : null;
    },
    { what: 'the Map to draw the nodes', timeout: 30000 },
  );
  app.log(`text-node colour covers ${(drawn * 100).toFixed(3)}% of the page`);

  // Keys go to the page: focus the graph by clicking its empty area first.
  await app.focus(win);
  execFileSync('xdotool', ['mousemove', '--window', String(win), '700', '820', 'click', '1']);
  await app.key(win, 'ctrl+a');
  await app.key(win, 'Delete');
  await app.waitForTitle(win, `• map.mgf${SUFFIX}`, { timeout: 15000 });
  const gone = await app.waitFor(
    async () => {
      const share = colourShare(await app.screenshot('40-map-deleted', win), TEXT_NODE);
      return share < drawn / 10 ? { share } : null;
    },
    { what: 'the nodes to disappear after Ctrl+A and Delete', timeout: 15000 },
  );
  app.log(`after delete: ${(gone.share * 100).toFixed(3)}%`);

  await app.key(win, 'ctrl+z');
  // Undo back to the saved course makes the document clean again.
  await app.waitForTitle(win, `map.mgf${SUFFIX}`, { timeout: 15000 });
  const back = await app.waitFor(
    async () => {
      const share = colourShare(await app.screenshot('40-map-restored', win), TEXT_NODE);
      return share > drawn / 2 ? share : null;
    },
    { what: 'the nodes to come back after Ctrl+Z', timeout: 15000 },
  );
  app.log(`after undo: ${(back * 100).toFixed(3)}%`);
}
