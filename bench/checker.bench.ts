// Checker benchmark: both passes on generated courses of 100, 1,000 and 5,000 nodes,
// median milliseconds and the ratio to JSON.parse of the same text; and the cost of
// the ancestor map as one walk per node against the component-based reach.

import '../checker/ensureBuilt';
import { check } from '../checker/index';
import { rulesPass } from '../checker/rules';
import { schemaPass } from '../checker/schemaPass';
import { Reach } from '../checker/graph';
import { generatedCourse } from '../checker/fixtures';

const GOALS: Record<number, number> = { 1000: 25, 5000: 250 };

function median(times: number[]): number {
  const s = [...times].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
}

/** Processor time of the last `time` call, per run: a steadier figure than wall time on a busy machine. */
let lastCpu = 0;

function time(runs: number, f: () => void): number {
  // Warm up until the code is compiled: at least ten runs and one second.
  const warm = performance.now();
  for (let i = 0; i < 10 || performance.now() - warm < 1000; i++) f();
  const times: number[] = [];
  const cpu = process.cpuUsage();
  for (let i = 0; i < runs; i++) {
    const t = performance.now();
    f();
    times.push(performance.now() - t);
  }
  const used = process.cpuUsage(cpu);
  lastCpu = (used.user + used.system) / 1000 / runs;
  return median(times);
}

const fmt = (ms: number): string => ms.toFixed(ms < 10 ? 2 : 1);

/** The ancestor map the plain way: one breadth-first walk from every node. */
function walkPerNode(ids: string[], succ: (id: string) => readonly string[]): number {
  let marks = 0;
  for (const x of ids) {
    const seen = new Set<string>();
    const queue = [...succ(x)];
    for (const y of queue) seen.add(y);
    for (let h = 0; h < queue.length; h++) {
      for (const z of succ(queue[h])) {
        if (!seen.has(z)) {
          seen.add(z);
          queue.push(z);
        }
      }
    }
    marks += seen.size;
  }
  return marks;
}

// The editor runs the checker after every pause in editing, so its code is compiled
// by the time it matters: warm it up on small courses first.
{
  const small = JSON.parse(JSON.stringify(generatedCourse(100)));
  for (let i = 0; i < 400; i++) check(small);
}

for (const size of [100, 1000, 5000]) {
  const course = generatedCourse(size);
  const text = JSON.stringify(course, null, 2);
  const runs = size <= 100 ? 60 : size <= 1000 ? 30 : 12;
  const parse = time(runs, () => JSON.parse(text));
  const value = JSON.parse(text);
  const both = time(runs, () => check(value));
  const bothCpu = lastCpu;
  const rules = time(runs, () => rulesPass(value));
  const schema = time(runs, () => schemaPass(value));
  const result = check(value);
  const goal = GOALS[size];
  const verdict = goal === undefined ? '' : both <= goal ? `, goal <= ${goal} ms met` : `, goal <= ${goal} ms MISSED`;
  console.log(
    `checker ${size} nodes (${value.edges.length} edges, ${(text.length / 1024).toFixed(0)} KB, ${result.issues.length} problems): ` +
      `both passes median ${fmt(both)} ms (processor ${fmt(bothCpu)} ms a run; rules ${fmt(rules)}, schema ${fmt(schema)}); ` +
      `JSON.parse ${fmt(parse)} ms; ` +
      `ratio ${(both / parse).toFixed(1)}x${verdict}`,
  );
}

{
  // The same course with a fault in every node it can hold one: the error paths of both passes.
  const damaged = JSON.parse(JSON.stringify(generatedCourse(5000)));
  for (const node of damaged.nodes) {
    node.title.push({ lang: 'de', text: '' });
    if (node.type === 'quiz') for (const o of node.content.items[0].options) o.correct = false;
    if (node.type === 'score') node.content.items[0].points = [0, 50];
    if (node.type === 'form') node.content.items[1].options = [];
  }
  for (const edge of damaged.edges) if (edge.when) edge.when = { and: [edge.when], extra: 1 };
  const result = check(damaged);
  const both = time(5, () => check(damaged));
  console.log(
    `checker 5000 nodes with a fault in each (${result.errors} errors, ${result.warnings} warnings): ` +
      `both passes median ${fmt(both)} ms (processor ${fmt(lastCpu)} ms a run)`,
  );
}

{
  const course = generatedCourse(5000) as { nodes: Array<{ id: string }>; edges: Array<{ from: string; to: string }> };
  const ids = course.nodes.map((n) => n.id);
  const succMap = new Map<string, string[]>();
  for (const e of course.edges) succMap.set(e.from, [...(succMap.get(e.from) ?? []), e.to]);
  const succ = (id: string): readonly string[] => succMap.get(id) ?? [];
  const plain = time(3, () => walkPerNode(ids, succ));
  const components = time(12, () => new Reach(ids, succ));
  console.log(
    `ancestor map, 5000 nodes: one walk per node ${fmt(plain)} ms; strongly connected components with bitsets ${fmt(components)} ms`,
  );
}

