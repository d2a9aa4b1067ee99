// The generated course the benchmarks share: `count` nodes of every type in turn,
// titled in pt and en, laid out in rows of 40 and chained by unconditional edges.
import { NODE_TYPES, TYPE_PREFIX } from '../course/model';
import { nodeTemplate } from '../course/templates';

export function chainCourse(count: number, info: Record<string, unknown> = {}) {
  const langs = ['pt', 'en'];
  const nodes: Record<string, unknown>[] = [];
  const edges: Record<string, unknown>[] = [];
  for (let i = 1; i <= count; i++) {
    const type = NODE_TYPES[i % NODE_TYPES.length];
    const node = nodeTemplate(type, TYPE_PREFIX[type] + i, langs) as Record<string, unknown>;
    node.position = { x: (i % 40) * 260, y: Math.floor(i / 40) * 180 };
    node.title = langs.map((lang) => ({ lang, text: `Step ${i} ${'words '.repeat(6)}` }));
    nodes.push(node);
    if (i > 1) edges.push({ from: nodes[i - 2].id, to: node.id });
  }
  return {
    info: { 'source-language': 'pt', 'other-languages': ['en'], title: [{ lang: 'pt', text: 'Bench' }], start: nodes[0].id, ...info },
    nodes,
    edges,
  };
}
