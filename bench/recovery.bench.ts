// Recovery entry of a 1,000-node course: the whole write pass (entry text in the
// file's style, then a flushed, renamed-over write as the host does it) and the
// longest stretch the main thread is held during it (timer lateness).
import { closeSync, fsyncSync, mkdtempSync, openSync, renameSync, rmSync, writeSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chainCourse } from './courses';
import { installHost } from '../workbench/host/host';
import { createStandInHost } from '../workbench/host/standInHost';
import { openDocument, resetDocuments } from '../workbench/session/documentSet';
import { docOps } from '../workbench/session/documentStore';
import { serializeCourse } from '../workbench/session/courseText';
import { installRecovery, resetRecovery, writeRecoveryNow } from '../workbench/session/recovery';


const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const dir = mkdtempSync(join(tmpdir(), 'mirelto-recovery-bench-'));
const host = createStandInHost();
// The host's write: temporary file, flushed, renamed over the entry.
host.recoveryWrite = async (id, text) => {
  const tmp = join(dir, `${id}.json.tmp`);
  const fd = openSync(tmp, 'w');
  writeSync(fd, text);
  fsyncSync(fd);
  closeSync(fd);
  renameSync(tmp, join(dir, `${id}.json`));
  return null;
};
installHost(host);
installRecovery();

const course = chainCourse(1000);
openDocument(course, { path: '/bench.mgf', saved: true });
const bytes = serializeCourse(course, { indent: '  ', trailingNewline: true, ascii: false }).length;

// The main thread's part: the entry text (course in its style, wrapped with path,
// name and time). The host's part (the flushed write) runs on a thread of its own.
const held: number[] = [];
const realWrite = host.recoveryWrite;
const writes: number[] = [];
host.recoveryWrite = async (id, text) => {
  held.push(performance.now() - heldFrom);
  const t0 = performance.now();
  const answer = await realWrite(id, text);
  writes.push(performance.now() - t0);
  return answer;
};
let heldFrom = 0;
const passes: number[] = [];
for (let i = 0; i < 25; i++) {
  docOps.update((d: any) => {
    d.nodes[i].title[0].text += 'x';
  }, null);
  const t0 = performance.now();
  heldFrom = t0;
  await writeRecoveryNow();
  passes.push(performance.now() - t0);
  await new Promise((r) => setTimeout(r, 5));
}

console.log(`recovery entry, 1,000 nodes (${(bytes / 1e6).toFixed(1)} MB course text):`);
console.log(`  main thread (entry text) median ${median(held).toFixed(1)} ms, longest ${Math.max(...held).toFixed(1)} ms`);
console.log(`  flushed write as the host does it (off the main thread) median ${median(writes).toFixed(1)} ms`);
console.log(`  whole pass median ${median(passes).toFixed(1)} ms (bar 50 ms), worst ${Math.max(...passes).toFixed(1)} ms`);
resetRecovery();
resetDocuments();
rmSync(dir, { recursive: true, force: true });
