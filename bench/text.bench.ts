// Text form benchmark: serialising a ~5 MB course in its file style against JSON.stringify,
// and parsing with style detection against JSON.parse. Prints medians and ratios.

import { detectFileStyle, parseCourseText, serializeCourse, type FileStyle } from '../course/text';
import { nodeTemplate } from '../course/templates';
import { NODE_TYPES, TYPE_PREFIX } from '../course/model';

const TARGET_BYTES = 5 * 1024 * 1024;

function makeCourse(): { nodes: unknown[] } & Record<string, unknown> {
  const langs = ['pt', 'en', 'es'];
  const text = (i: number, lang: string) =>
    `${lang === 'pt' ? 'Lição' : lang === 'es' ? 'Lección' : 'Lesson'} ${i}: água, ação e "citações" — ${'texto '.repeat(8 + (i % 5))}\n\n$x^2$ 😀`;
  const nodes: Record<string, unknown>[] = [];
  const edges: Record<string, unknown>[] = [];
  const course = {
    $schema: 'https://mirelto.org/graph/schema/v1/',
    info: {
      'course-id': '3f0c2a4e-8b1d-4c6f-9a7e-2d5b8c1e0f93',
      'source-language': 'pt',
      'other-languages': ['en', 'es'],
      title: langs.map((lang) => ({ lang, text: 'Curso grande' })),
      author: 'Bench',
      version: '1.0.0',
      date: '2026-01-01',
      start: 'sm1',
    },
    nodes,
    edges,
  };
  for (let i = 1; JSON.stringify(course).length < TARGET_BYTES; i++) {
    const type = NODE_TYPES[i % NODE_TYPES.length];
    const id = TYPE_PREFIX[type] + i;
    const node = nodeTemplate(type, id, langs, 1 + (i % 4))!;
    node.position = { x: (i % 40) * 260.5, y: Math.floor(i / 40) * 180 - 0.25 };
    // Fill every empty text so the strings carry realistic content.
    const fill = (v: unknown): unknown =>
      typeof v === 'string'
        ? v === '' ? text(i, 'pt') : v
        : Array.isArray(v)
          ? v.map((e) => (e && typeof e === 'object' && 'lang' in e ? { ...e, text: text(i, (e as { lang: string }).lang) } : fill(e)))
          : v && typeof v === 'object'
            ? Object.fromEntries(Object.entries(v).map(([k, e]) => [k, fill(e)]))
            : v;
    nodes.push(fill(node) as Record<string, unknown>);
    if (i > 1) edges.push({ from: nodes[nodes.length - 2].id, to: id, when: { key: `q${i}.percent`, operator: 'gte', value: 70.5 } });
  }
  return course;
}

/**
 * Runs the baseline and the candidate alternately, so that both see the same machine load,
 * and gives the median time of each and the median of the per-round ratios.
 */
function compare(baseline: () => void, candidate: () => void, rounds: number): { base: number; ours: number; ratio: number } {
  for (let i = 0; i < 3; i++) {
    baseline();
    candidate();
  }
  const b: number[] = [];
  const c: number[] = [];
  const r: number[] = [];
  for (let i = 0; i < rounds; i++) {
    const t0 = performance.now();
    baseline();
    const t1 = performance.now();
    candidate();
    const t2 = performance.now();
    b.push(t1 - t0);
    c.push(t2 - t1);
    r.push((t2 - t1) / (t1 - t0));
  }
  const med = (xs: number[]) => xs.sort((x, y) => x - y)[Math.floor(xs.length / 2)];
  return { base: med(b), ours: med(c), ratio: med(r) };
}

const course = makeCourse();
const rounds = 21;
const styles: [string, FileStyle][] = [
  ['two spaces', { indent: '  ', trailingNewline: true, ascii: false }],
  ['tab', { indent: '\t', trailingNewline: false, ascii: false }],
  ['four spaces, ascii', { indent: '    ', trailingNewline: true, ascii: true }],
  ['12 spaces (tabs widened)', { indent: ' '.repeat(12), trailingNewline: true, ascii: false }],
];

let sink = 0;
const fmt = (ms: number) => ms.toFixed(2).padStart(8) + ' ms';
const compact = () => void (sink += JSON.stringify(course).length);
console.log(`course: ${course.nodes.length} nodes, ${(JSON.stringify(course).length / 1048576).toFixed(2)} MB compact`);
let worstWrite = 0;
let worstSame = 0;
for (const [name, style] of styles) {
  const write = () => void (sink += serializeCourse(course, style).length);
  const vsCompact = compare(compact, write, rounds);
  const vsSame = compare(() => void (sink += JSON.stringify(course, null, style.indent).length), write, rounds);
  worstWrite = Math.max(worstWrite, vsCompact.ratio);
  worstSame = Math.max(worstSame, vsSame.ratio);
  console.log(
    `serialise, ${name.padEnd(32)} ${fmt(vsCompact.ours)}  JSON.stringify ${fmt(vsCompact.base)}  ratio ${vsCompact.ratio.toFixed(2)}x ` +
      `(${vsSame.ratio.toFixed(2)}x to JSON.stringify with the same indent)`,
  );
}

let worstRead = 0;
for (const [name, style] of styles) {
  const text = serializeCourse(course, style);
  const read = compare(
    () => void (sink += Object.keys(JSON.parse(text)).length),
    () => {
      const r = parseCourseText(text);
      if (!r.ok) throw new Error(r.message);
      sink += r.style.indent.length;
    },
    rounds,
  );
  const detect = compare(() => {}, () => void (sink += detectFileStyle(text).indent.length), rounds);
  worstRead = Math.max(worstRead, read.ratio);
  console.log(
    `parse + style, ${name.padEnd(28)} ${fmt(read.ours)}  JSON.parse ${fmt(read.base)}  ratio ${read.ratio.toFixed(2)}x  (detection alone ${fmt(detect.ours)})`,
  );
}

console.log(
  `worst serialise ratio ${worstWrite.toFixed(2)}x to compact JSON.stringify, ${worstSame.toFixed(2)}x to JSON.stringify with the same indent (goal <= 3x); ` +
    `worst parse ratio ${worstRead.toFixed(2)}x (goal <= 2x)`,
);
if (sink < 0) console.log(sink);
