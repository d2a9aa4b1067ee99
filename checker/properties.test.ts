// Properties of the checker over generated input: it never throws, never changes
// the course it reads, and its graph walks agree with a plain walk per node.

import './ensureBuilt';
import fc from 'fast-check';
import { check, type CheckResult } from './index';
import { generatedCourse, soundCourse } from './fixtures';
import { Dominators, Reach } from './graph';
import { validatorErrors } from './schemaPass';
import Ajv2020 from 'ajv/dist/2020';
import addFormats from 'ajv-formats';
import schema from './schema/course.schema.json';

type Path = Array<string | number>;

function paths(value: unknown, prefix: Path = [], out: Path[] = []): Path[] {
  out.push(prefix);
  if (Array.isArray(value)) value.forEach((v, i) => paths(v, [...prefix, i], out));
  else if (typeof value === 'object' && value !== null) {
    for (const [k, v] of Object.entries(value)) paths(v, [...prefix, k], out);
  }
  return out;
}

type Mutation = { at: number; op: 'set' | 'delete' | 'add'; name: string; value: unknown };

function mutate(root: Record<string, unknown>, m: Mutation): unknown {
  const all = paths(root);
  const path = all[m.at % all.length];
  if (path.length === 0) return m.op === 'set' ? m.value : root;
  let holder: any = root;
  for (const seg of path.slice(0, -1)) holder = holder[seg];
  const last = path[path.length - 1];
  if (m.op === 'set') holder[last] = m.value;
  else if (m.op === 'delete') {
    if (Array.isArray(holder)) holder.splice(last as number, 1);
    else delete holder[last];
  } else {
    const target = holder[last];
    if (Array.isArray(target)) target.push(m.value);
    else if (typeof target === 'object' && target !== null) target[m.name] = m.value;
    else holder[last] = m.value;
  }
  return root;
}

const mutation = fc.record({
  at: fc.nat(),
  op: fc.constantFrom<'set' | 'delete' | 'add'>('set', 'delete', 'add'),
  name: fc.constantFrom('id', 'type', 'when', 'and', 'or', 'key', 'from', 'to', 'items', 'x', '__proto__', 'constructor'),
  value: fc.oneof(
    fc.jsonValue({ maxDepth: 3 }),
    fc.constantFrom('sm1', 'q1', 's1', 'dm1', 'c1', 'q1.half', '{{STORAGE: f1.text}}', 'en', 'quiz', 'score'),
  ),
});

function consistent(result: CheckResult): void {
  expect(result.errors + result.warnings).toBe(result.issues.length);
  expect(result.issues.filter((p) => p.level === 'error').length).toBe(result.errors);
  for (const p of result.issues) {
    expect(['error', 'warning']).toContain(p.level);
    expect(typeof p.where).toBe('string');
    expect(typeof p.message).toBe('string');
    if (p.node !== undefined) expect(result.byNode[p.node]).toContain(p);
    if (p.edge !== undefined) expect(result.byEdge[p.edge]).toContain(p);
  }
}

describe('the checker never throws', () => {
  test('on any JSON value', () => {
    fc.assert(
      fc.property(fc.jsonValue({ maxDepth: 6 }), (value) => {
        consistent(check(value));
      }),
      { numRuns: 300 },
    );
  });

  test('on any object that claims to be a course', () => {
    const shaped = fc.record({
      info: fc.jsonValue({ maxDepth: 3 }),
      nodes: fc.array(fc.dictionary(fc.constantFrom('id', 'type', 'title', 'content', 'section', 'position'), fc.jsonValue({ maxDepth: 3 }))),
      edges: fc.array(fc.dictionary(fc.constantFrom('from', 'to', 'when'), fc.jsonValue({ maxDepth: 4 }))),
    });
    fc.assert(
      fc.property(shaped, (value) => {
        consistent(check(value));
      }),
      { numRuns: 150 },
    );
  });

  test('on sound courses with random damage, and without changing them', () => {
    fc.assert(
      fc.property(fc.array(mutation, { minLength: 1, maxLength: 6 }), (mutations) => {
        let value: unknown = soundCourse();
        for (const m of mutations) {
          value = typeof value === 'object' && value !== null ? mutate(value as Record<string, unknown>, m) : m.value;
        }
        const before = JSON.stringify(value);
        const first = check(value);
        consistent(first);
        expect(JSON.stringify(value)).toBe(before);
        expect(check(value)).toEqual(first);
      }),
      { numRuns: 250 },
    );
  });

  test('on values nested far deeper than any course', () => {
    let deep: unknown = { key: 'q1.half', operator: 'eq', value: 'a' };
    for (let i = 0; i < 20000; i++) deep = { and: [deep, deep] };
    const value = soundCourse() as any;
    value.edges[1].when = deep;
    value.nodes[0].content.item = [{ lang: 'en', text: 'x', deep: JSON.parse('['.repeat(50000) + ']'.repeat(50000)) }];
    const result = check(value);
    expect(result.issues.map((p) => p.code)).toContain('rule.condition-deep');
    expect(result.issues.map((p) => p.code)).toContain('rule.unknown-fields');
  });
});

describe('the generated validator', () => {
  // The same schema compiled at run time (allowed in tests, not in the interface).
  const ajv = new Ajv2020({ allErrors: true, strict: false, allowUnionTypes: true, logger: false });
  addFormats(ajv, ['uri', 'uuid', 'date']);
  ajv.addKeyword({ keyword: 'x-enumDescriptions' });
  const runtime = ajv.compile(schema);
  const errorsOf = (value: unknown) => {
    runtime(value);
    return (runtime.errors ?? []).map(({ instancePath, schemaPath, keyword, params }) => ({ instancePath, schemaPath, keyword, params }));
  };
  const generated = (value: unknown) =>
    validatorErrors(value).map(({ instancePath, schemaPath, keyword, params }) => ({ instancePath, schemaPath, keyword, params }));

  test('reports exactly what Ajv compiled at run time reports, on damaged courses', () => {
    fc.assert(
      fc.property(fc.array(mutation, { minLength: 1, maxLength: 8 }), (mutations) => {
        let value: unknown = soundCourse();
        for (const m of mutations) {
          value = typeof value === 'object' && value !== null ? mutate(value as Record<string, unknown>, m) : m.value;
        }
        expect(generated(value)).toEqual(errorsOf(value));
      }),
      { numRuns: 250 },
    );
  });

  test('and on a large course with a fault in every node', () => {
    const value = generatedCourse(300) as any;
    for (const node of value.nodes) {
      node.title.push({ lang: 'x', text: 1 });
      if (node.type === 'quiz') for (const o of node.content.items[0].options) o.correct = 'no';
      if (node.type === 'score') node.content.items[0].points = [0, -50];
      if (node.type === 'choice') node.content.items[0].criteria = { A: 1 };
    }
    for (const edge of value.edges) if (edge.when) edge.when = { and: [edge.when], extra: 1 };
    const errors = generated(value);
    expect(errors.length).toBeGreaterThan(1000);
    expect(errors).toEqual(errorsOf(value));
  });
});

describe('reach over strongly connected components', () => {
  function naive(ids: string[], succ: Map<string, string[]>): Map<string, Set<string>> {
    const out = new Map<string, Set<string>>();
    for (const x of ids) {
      const seen = new Set<string>();
      const queue = [...(succ.get(x) ?? [])];
      for (const y of queue) seen.add(y);
      for (let h = 0; h < queue.length; h++) {
        for (const z of succ.get(queue[h]) ?? []) {
          if (!seen.has(z)) {
            seen.add(z);
            queue.push(z);
          }
        }
      }
      out.set(x, seen);
    }
    return out;
  }

  test('agrees with one breadth-first walk per node', () => {
    const graph = fc.integer({ min: 1, max: 40 }).chain((n) =>
      fc.tuple(fc.constant(n), fc.array(fc.tuple(fc.nat(n - 1), fc.nat(n - 1)), { maxLength: n * 3 })),
    );
    fc.assert(
      fc.property(graph, ([n, edges]) => {
        const ids = Array.from({ length: n }, (_, i) => `n${i}`);
        const succ = new Map<string, string[]>();
        for (const [a, b] of edges) succ.set(ids[a], [...(succ.get(ids[a]) ?? []), ids[b]]);
        const reach = new Reach(ids, (id) => succ.get(id) ?? []);
        const expected = naive(ids, succ);
        for (const a of ids) for (const b of ids) expect(reach.reaches(a, b)).toBe(expected.get(a)!.has(b));
      }),
      { numRuns: 200 },
    );
  });

  test('dominators agree with walks that avoid the dominating node', () => {
    const graph = fc.integer({ min: 1, max: 30 }).chain((n) =>
      fc.tuple(fc.constant(n), fc.array(fc.tuple(fc.nat(n - 1), fc.nat(n - 1)), { maxLength: n * 3 }), fc.nat(n - 1)),
    );
    fc.assert(
      fc.property(graph, ([n, edges, s]) => {
        const ids = Array.from({ length: n }, (_, i) => `n${i}`);
        const succ = new Map<string, string[]>();
        for (const [a, b] of edges) succ.set(ids[a], [...(succ.get(ids[a]) ?? []), ids[b]]);
        const next = (id: string): string[] => succ.get(id) ?? [];
        const start = ids[s];
        const dom = new Dominators(start, next);
        const avoiding = (j: string): Set<string> => {
          const seen = new Set<string>(j === start ? [] : [start]);
          const queue = [...seen];
          for (let h = 0; h < queue.length; h++) {
            for (const z of next(queue[h])) {
              if (z !== j && !seen.has(z)) {
                seen.add(z);
                queue.push(z);
              }
            }
          }
          return seen;
        };
        const reachable = avoiding('');
        for (const j of ids) {
          const around = avoiding(j);
          for (const d of ids) {
            if (d === j || !reachable.has(d)) continue;
            expect(dom.dominates(j, d)).toBe(!around.has(d));
          }
        }
      }),
      { numRuns: 200 },
    );
  });

  test.each([12000, 40000])('a chain of %i nodes does not exhaust the stack', (n) => {
    const ids = Array.from({ length: n }, (_, i) => `n${i}`);
    const reach = new Reach(ids, (id) => {
      const i = Number(id.slice(1));
      return i + 1 < n ? [ids[i + 1]] : [];
    });
    expect(reach.reaches('n0', `n${n - 1}`)).toBe(true);
    expect(reach.reaches(`n${n - 1}`, 'n0')).toBe(false);
    expect(reach.reaches('n5', 'n5')).toBe(false);
    expect(reach.reaches('n5', 'n4')).toBe(false);
  });
});
