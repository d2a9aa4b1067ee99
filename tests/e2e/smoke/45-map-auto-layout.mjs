// Automatic layout in the real window, where the layout engine runs in a Web Worker
// loaded from the custom scheme: a course with some positions missing is laid out as
// one undo step (dirty, and Ctrl+Z makes it clean again); a course that never had
// positions is laid out on opening and stays clean, its sections left to right.

const SUFFIX = ' — Mirelto Graph Editor';

function withoutPositions(text, which) {
  const course = JSON.parse(text);
  course.nodes.forEach((node, i) => {
    if (which(i)) delete node.position;
  });
  return course;
}

export default async function (app) {
  // Three nodes, the middle one without a position.
  const partial = withoutPositions(app.course({ title: 'Partial', nodes: 3 }), (i) => i === 1);
  const partialPath = app.writeFile('partial.mgf', JSON.stringify(partial, null, 2) + '\n');
  // Eight nodes in two sections, none placed.
  const fresh = withoutPositions(app.course({ title: 'Fresh', nodes: 8 }), () => true);
  fresh.nodes.forEach((node, i) => {
    if (i >= 4) node.section = 2;
  });
  const freshPath = app.writeFile('fresh.mgf', JSON.stringify(fresh, null, 2) + '\n');

  const editor = app.launch([partialPath]);
  const win = await app.waitForWindow(`partial.mgf${SUFFIX}`, { timeout: 45000 });
  app.assert(!editor.exited, `the editor ended: ${editor.stderr()}`);
  // The layout's one undo step makes the document dirty; undoing it makes it clean again.
  await app.waitForTitle(win, `• partial.mgf${SUFFIX}`, { timeout: 30000 });
  await app.key(win, 'ctrl+z');
  await app.waitForTitle(win, `partial.mgf${SUFFIX}`, { timeout: 15000 });
  app.log('partial positions: laid out as one undo step, undone to the saved course');

  // A second launch hands the other file to this window.
  app.launch([freshPath]);
  await app.waitForTitle(win, `fresh.mgf${SUFFIX}`, { timeout: 30000 });
  // Saving writes what the document holds: once the layout has landed, every node has a position.
  const laidOut = await app.waitFor(
    async () => {
      await app.key(win, 'ctrl+s');
      await app.sleep(400);
      const course = JSON.parse(app.readFile(freshPath));
      return course.nodes.every((n) => n.position && Number.isFinite(n.position.x) && Number.isFinite(n.position.y)) ? course : null;
    },
    { what: 'the laid-out positions of fresh.mgf (saved with Ctrl+S)', timeout: 40000, interval: 500 },
  );
  // The first layout of a course without positions is not an edit: the title never shows the dirty mark.
  const title = await app.title(win);
  app.assert(title === `fresh.mgf${SUFFIX}`, `the laid-out course should be clean: "${title}"`);
  const right = (n) => n.position.x + 220;
  const first = laidOut.nodes.filter((n) => (n.section ?? 1) === 1);
  const second = laidOut.nodes.filter((n) => n.section === 2);
  app.assert(
    Math.min(...second.map((n) => n.position.x)) > Math.max(...first.map(right)),
    `section 2 should lie right of section 1: ${JSON.stringify(laidOut.nodes.map((n) => [n.id, n.position]))}`,
  );
  const spots = new Set(laidOut.nodes.map((n) => `${n.position.x},${n.position.y}`));
  app.assert(spots.size === laidOut.nodes.length, 'two nodes were laid out on the same spot');

  // Undo has nothing to take back.
  await app.key(win, 'ctrl+z');
  await app.sleep(500);
  const after = await app.title(win);
  app.assert(after === `fresh.mgf${SUFFIX}`, `Undo changed the laid-out course: "${after}"`);
  await app.screenshot('45-map-auto-layout', win);
  app.log(`laid out ${laidOut.nodes.length} nodes in two sections`);
}
