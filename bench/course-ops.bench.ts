// Course model benchmark: key catalogue, routing, and editing operations applied through
// immer on generated 1,000- and 5,000-node courses. Prints medians; one frame is 16 ms.

import { NODE_TYPES, TYPE_PREFIX } from '../course/model';
import { nodeTemplate } from '../course/templates';
import { keyCatalogue, nextNodeId, holds } from '../course/progress';
import {
  addLanguage,
  applyOperation,
  deleteNodes,
  duplicateNodes,
  insertEdge,
  moveEdge,
  renameNode,
  translationCoverage,
} from '../course/operations';

type Obj = Record<string, any>;

function makeCourse(size: number): Obj {
  const langs = ['pt', 'en'];
  const nodes: Obj[] = [];
  const edges: Obj[] = [];
  for (let i = 1; i <= size; i++) {
    const type = NODE_TYPES[i % NODE_TYPES.length];
    const id = TYPE_PREFIX[type] + i;
    const node = nodeTemplate(type, id, langs, 1)!;
    if (type === 'dynamic-md' || type === 'dynamic-html') {
      (node.content as Obj).prompt = [{ lang: 'pt', text: `Escreva sobre {{STORAGE: f${i - 1}.text}} e {{ STORAGE: q${i - 2}.percent }}` }];
    }
    nodes.push(node);
    if (i > 1) {
      const prev = nodes[nodes.length - 2].id as string;
      edges.push({ from: prev, to: id, when: { or: [{ key: `q${i}.percent`, operator: 'gte', value: 70 }, { key: `${prev}.x`, operator: 'eq', value: 'a' }] } });
      edges.push({ from: prev, to: id });
    }
  }
  return {
    info: { 'source-language': 'pt', 'other-languages': ['en'], title: [{ lang: 'pt', text: 'Grande' }], start: nodes[0].id },
    nodes,
    edges,
  };
}

function median(run: () => void, rounds: number): number {
  for (let i = 0; i < 3; i++) run();
  const times: number[] = [];
  for (let i = 0; i < rounds; i++) {
    const t0 = performance.now();
    run();
    times.push(performance.now() - t0);
  }
  times.sort((a, b) => a - b);
  return times[Math.floor(times.length / 2)];
}

const fmt = (ms: number) => `${ms.toFixed(3)} ms`;

for (const size of [1000, 5000]) {
  const course = makeCourse(size);
  const mid = course.nodes[Math.floor(size / 2)];
  const rows: [string, number][] = [
    ['key catalogue of the course', median(() => keyCatalogue(course, 'en'), 30)],
    [
      'walk the course from start to end (nextNodeId per step)',
      median(() => {
        let id: string | undefined = course.info.start;
        let steps = 0;
        while (id !== undefined && steps++ < size) id = nextNodeId(course, id, { 'q3.percent': 80 });
      }, 5),
    ],
    ['holds on 10,000 group conditions', median(() => course.edges.slice(0, 10000).forEach((e: Obj) => holds(e.when, { 'q3.percent': 80 })), 30)],
    ['insert edge (immer)', median(() => applyOperation(course, (d) => insertEdge(d, mid.id, course.nodes[0].id)), 30)],
    ['move edge (immer)', median(() => applyOperation(course, (d) => moveEdge(d, mid.id, 1, 0)), 30)],
    ['rename node with reference rewrite (immer)', median(() => applyOperation(course, (d) => renameNode(d, mid.id, `${mid.id}0`)), 30)],
    ['duplicate 20 nodes (immer)', median(() => applyOperation(course, (d) => duplicateNodes(d, course.nodes.slice(0, 20).map((n: Obj) => n.id))), 30)],
    ['delete 20 nodes (immer)', median(() => applyOperation(course, (d) => deleteNodes(d, course.nodes.slice(0, 20).map((n: Obj) => n.id))), 30)],
    ['add language (immer)', median(() => applyOperation(course, (d) => addLanguage(d, 'es')), 10)],
    ['translation coverage, 3 languages', median(() => translationCoverage(course, ['pt', 'en', 'es']), 10)],
  ];
  console.log(`course of ${size} nodes, ${course.edges.length} edges`);
  for (const [name, ms] of rows) console.log(`  ${name.padEnd(58)} ${fmt(ms)}`);
}
