// The agent: an edit_course of 10 nodes and 10 edges on a 1,000-node course, from
// the "tool" message to the "tool_reply" with the verdict, through a stand-in
// transport; and the sidecar's start to "ready" with the stand-in agent library.
import { generatedCourse } from '../checker/fixtures';
import { openDocument, resetDocuments } from '../workbench/session/documentSet';
import { docOps } from '../workbench/session/documentStore';
import { handleMessage } from '../agent/panelStore';
import { resetTransportState, setMessageHandler, type AgentTransport } from '../agent/transport';
import { startSidecar } from '../agent/sidecarHarness';

function median(xs: number[]): number {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

// --- edit_course on 1,000 nodes -------------------------------------------------
const replies: Record<string, unknown>[] = [];
const transport: AgentTransport = {
  start: async () => ({ generation: 1, fresh: false }),
  send: (m) => {
    replies.push(m as Record<string, unknown>);
    return Promise.resolve(null);
  },
  stop: async () => null,
  listen: () => {},
};
(globalThis as { window?: unknown }).window = { __mireltoAgentTransport: transport };
resetTransportState();
setMessageHandler(handleMessage);

const course = generatedCourse(1000) as { nodes: { id: string }[] };
resetDocuments();
openDocument(course, { path: '/bench/large.mgf', saved: true });
const anchors = course.nodes.slice(0, 10).map((n) => n.id);

// 10 new nodes, each placed near an existing one, and an edge leaving each.
function operations() {
  const ops: unknown[] = [];
  for (let i = 0; i < 10; i++) {
    ops.push({ op: 'add_node', node: { type: 'bool', id: `b${9001 + i}`, title: [{ lang: 'en', text: `Check ${i}` }] }, near: anchors[i] });
  }
  for (let i = 0; i < 10; i++) ops.push({ op: 'set_edges', from: `b${9001 + i}`, edges: [{ to: anchors[(i + 1) % anchors.length] }] });
  return ops;
}

const times: number[] = [];
for (let run = 0; run < 25; run++) {
  const args = { operations: operations(), summary: 'bench' };
  const t0 = performance.now();
  handleMessage({ t: 'tool', id: 'b' + run, name: 'edit_course', args });
  const elapsed = performance.now() - t0;
  const reply = replies[replies.length - 1] as { text: string; isError: boolean };
  if (reply.isError || !reply.text.includes('applied 20 operations') || !reply.text.includes('Validation: ')) throw new Error(reply.text);
  if (run >= 5) times.push(elapsed);
  docOps.undo();
}
const editMedian = median(times);
console.log(`edit_course, 10 nodes + 10 edges on 1,000 nodes, answered with the verdict: median ${editMedian.toFixed(1)} ms (bar 60 ms) over ${times.length} runs`);

// --- sidecar start to ready -------------------------------------------------------
const starts: number[] = [];
for (let run = 0; run < 7; run++) {
  const t0 = performance.now();
  const sidecar = startSidecar({});
  await sidecar.waitFor((l) => l.t === 'ready', 'ready', 10000);
  starts.push(performance.now() - t0);
  await sidecar.stop();
}
const startMedian = median(starts);
console.log(`sidecar start to "ready" with the stand-in library: median ${startMedian.toFixed(0)} ms (bar 1000 ms) over ${starts.length} starts`);

if (editMedian > 60 || startMedian > 1000) {
  console.log('agent: a bar was missed');
  process.exitCode = 1;
}
