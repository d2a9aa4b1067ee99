// Document store benchmark on a 1,000-node course: one keystroke in a title field
// (record + structural-sharing update), undo/redo, and what a 200-step history costs.
import { chainCourse } from './courses';
import { documentStore, docOps } from '../workbench/session/documentStore';


function median(xs: number[]): number {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

const course = chainCourse(1000);
docOps.load(course, { docId: 'bench', path: '/bench.mgf', saved: true });

// Keystrokes into one title: the first records a step, the rest join it.
const keystroke: number[] = [];
for (let i = 0; i < 400; i++) {
  const t0 = performance.now();
  docOps.update((d: any) => {
    d.nodes[500].title[0].text += 'x';
  }, 'text:nodes[500].title:pt');
  keystroke.push(performance.now() - t0);
}

// A new step per change (another field each time), to fill the history.
const heapBefore = (globalThis.gc?.(), process.memoryUsage().heapUsed);
const distinct: number[] = [];
for (let i = 0; i < 200; i++) {
  const t0 = performance.now();
  docOps.update((d: any) => {
    d.nodes[i].title[1].text += '!';
  }, `text:nodes[${i}].title:en`);
  distinct.push(performance.now() - t0);
}
globalThis.gc?.();
const heapAfter = process.memoryUsage().heapUsed;
const courseBytes = JSON.stringify(documentStore.getState().course).length;

// For scale: the heap one full copy of the course takes.
globalThis.gc?.();
const beforeCopy = process.memoryUsage().heapUsed;
const copy = structuredClone(documentStore.getState().course);
globalThis.gc?.();
const copyBytes = process.memoryUsage().heapUsed - beforeCopy;

const undoRedo: number[] = [];
for (let i = 0; i < 100; i++) {
  const t0 = performance.now();
  docOps.undo();
  docOps.redo();
  undoRedo.push((performance.now() - t0) / 2);
}

const stringify: number[] = [];
for (let i = 0; i < 20; i++) {
  const t0 = performance.now();
  JSON.stringify(documentStore.getState().course);
  stringify.push(performance.now() - t0);
}

docOps.unload();
console.log('session: 1,000-node course, %s KB of JSON', (courseBytes / 1024).toFixed(0));
console.log('  keystroke in a title (record + update): median %s ms (bar: whole keystroke incl. re-render <= 16 ms)', median(keystroke).toFixed(3));
console.log('  change opening a new undo step:         median %s ms', median(distinct).toFixed(3));
console.log('  undo or redo:                           median %s ms', median(undoRedo).toFixed(4));
console.log('  JSON.stringify of the course, for scale: median %s ms', median(stringify).toFixed(3));
console.log(
  '  200-step history: heap grew %s KB; one full copy of the course takes %s KB (200 copies: %s MB)%s',
  ((heapAfter - heapBefore) / 1024).toFixed(0),
  (copyBytes / 1024).toFixed(0),
  ((200 * copyBytes) / 1024 / 1024).toFixed(0),
  globalThis.gc ? '' : ' (run node with --expose-gc for steadier figures)',
);
void copy;
process.exit(0);
