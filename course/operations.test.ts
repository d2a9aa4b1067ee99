import fc from 'fast-check';
import {
  addNode,
  applyOperation,
  deleteEdges,
  deleteNodes,
  duplicateNodes,
  insertCopies,
  insertEdge,
  moveEdge,
  renameNode,
  rewritePlaceholders,
} from './operations';

type Any = any; // fixtures are loose JSON on purpose

const L = (text = '') => [{ lang: 'en', text }];

function fixture(): Any {
  return {
    info: { 'source-language': 'en', 'other-languages': [], title: L('T'), start: 'sm1', sections: [{ number: 2, title: L('Two') }] },
    nodes: [
      { id: 'sm1', type: 'static-md', title: L('Intro'), content: { item: L('See {{STORAGE: f1.goal}} here') } },
      {
        id: 'f1',
        type: 'form',
        section: 2,
        title: L('Form'),
        content: { items: [{ key: 'goal', type: 'radio', label: L(), options: [{ value: 'career', label: L() }, { value: 'x', label: L() }] }] },
      },
      { id: 'q1', type: 'quiz', title: L('Quiz'), content: { items: [] } },
      { id: 'b1', type: 'bool', title: L('Bool'), content: { question: L() } },
      {
        id: 's1',
        type: 'score',
        section: 5,
        title: L('Score'),
        content: {
          state: { answer: '{{STORAGE: f1.goal}}', parts: ['{{STORAGE:f1.goal}}', 'x'] },
          items: [{ key: 'quality', instructions: 'Judge {{ STORAGE:f1.goal }}', criteria: ['a', 'b', 'c'] }],
        },
      },
      { id: 'dm2', type: 'dynamic-md', title: L('Feedback'), content: { from: 's1', prompt: [{ lang: 'en', text: 'On {{STORAGE:  s1.quality  }} and {{STORAGE: f1.goal}}' }] } },
    ],
    edges: [
      { from: 'sm1', to: 'f1' },
      { from: 'f1', to: 'q1', when: { or: [{ key: 'f1.goal', operator: 'eq', value: 'career' }, { and: [{ key: 'q1.score', operator: 'gte', value: 1 }, { key: 'f1.goal', operator: 'ne', value: 'x' }] }] } },
      { from: 'f1', to: 's1' },
      { from: 'q1', to: 'b1' },
      { from: 's1', to: 'dm2', when: { key: 's1.quality', operator: 'gte', value: 1 } },
      { from: 's1', to: 'b1' },
    ],
  };
}

describe('add node', () => {
  it('appends a template with the smallest free id for its type', () => {
    const c = fixture();
    expect(addNode(c, 'quiz', ['en', 'pt'])).toBe('q2');
    const node = c.nodes.at(-1);
    expect(Object.keys(node)).toEqual(['id', 'type', 'title', 'content']);
    expect(node.title).toEqual([
      { lang: 'en', text: '' },
      { lang: 'pt', text: '' },
    ]);
    expect(addNode(c, 'static-md', ['en'])).toBe('sm2');
    expect(addNode(c, 'score', ['en'])).toBe('s2');
  });

  it('sets the section after the content when above 1', () => {
    const c = fixture();
    addNode(c, 'bool', ['en'], 3);
    expect(Object.keys(c.nodes.at(-1))).toEqual(['id', 'type', 'title', 'content', 'section']);
    addNode(c, 'bool', ['en'], 1);
    expect(c.nodes.at(-1).section).toBeUndefined();
  });

  it('refuses an unknown type or a course whose nodes are not a list', () => {
    const c = fixture();
    expect(addNode(c, 'video', ['en'])).toBe('');
    expect(c.nodes).toHaveLength(6);
    const broken: Any = { nodes: 5 };
    expect(addNode(broken, 'quiz', ['en'])).toBe('');
    expect(broken.nodes).toBe(5);
  });
});

describe('insert edge', () => {
  const drawFrom = (from: string, extraEdges: unknown[] = []) => {
    const c = fixture();
    c.edges.push(...extraEdges);
    const before = c.edges.length;
    const index = insertEdge(c, from, 'b1');
    expect(c.edges).toHaveLength(before + 1);
    return { c, index, edge: c.edges[index] };
  };

  it.each([
    ['a quiz: its score count', 'q1', [], 3, { key: 'q1.score', operator: 'gte', value: 1 }],
    ['a bool: its answer', 'b1', [{ from: 'b1', to: 'sm1' }], 6, { key: 'b1.answer', operator: 'eq', value: true }],
    ['a score of three levels', 's1', [], 5, { key: 's1.quality', operator: 'gte', value: 1 }],
    ['a radio form: its first option', 'f1', [], 2, { key: 'f1.goal', operator: 'eq', value: 'career' }],
    ['a static node: a second fallback', 'sm1', [], 0, undefined],
  ])('from %s goes before the fallback', (_name, from, extra, index, when) => {
    const r = drawFrom(from, extra);
    expect(r.index).toBe(index);
    expect(r.edge).toEqual(when ? { from, to: 'b1', when } : { from, to: 'b1' });
    // the fallback is still after it
    expect(r.c.edges[index + 1]).toMatchObject({ from });
    expect(r.c.edges[index + 1].when ?? null).toBeNull();
  });

  it('appends an unconditional edge when the node has no fallback', () => {
    const c = fixture();
    c.edges.push({ from: 'dm2', to: 'sm1', when: null }); // null counts as no condition
    expect(insertEdge(c, 'dm2', 'q1')).toBe(6);
    expect(insertEdge(c, 'b1', 'q1')).toBe(8);
    expect(c.edges[8]).toEqual({ from: 'b1', to: 'q1' });
  });

  it('creates the edge list when absent and refuses one of the wrong type', () => {
    const c: Any = { nodes: [] };
    expect(insertEdge(c, 'sm1', 'sm2')).toBe(0);
    expect(c.edges).toEqual([{ from: 'sm1', to: 'sm2' }]);
    expect(insertEdge({ edges: {} }, 'a', 'b')).toBe(-1);
  });
});

describe('move and delete edges', () => {
  const ends = (c: Any) => c.edges.map((e: Any) => `${e.from}>${e.to}`);

  it('moves the last edge of a node to the first position, other nodes untouched', () => {
    const c = fixture();
    c.edges.splice(1, 0, { from: 'f1', to: 'b1' });
    // f1's edges stand at 1, 2, 3
    moveEdge(c, 'f1', 2, 0);
    expect(ends(c)).toEqual(['sm1>f1', 'f1>s1', 'f1>b1', 'f1>q1', 'q1>b1', 's1>dm2', 's1>b1']);
  });

  it.each([
    ['same position', 1, 1],
    ['new position outside', 0, 2],
    ['negative position', 0, -1],
    ['old position outside', 5, 0],
    ['fractional position', 0, 0.5],
  ])('changes nothing for %s', (_name, from, to) => {
    const c = fixture();
    moveEdge(c, 'f1', from, to);
    expect(c).toEqual(fixture());
  });

  it('deletes edges by index, the rest keeping their order', () => {
    const c = fixture();
    deleteEdges(c, [4, 0, 0, 99, -1]);
    expect(ends(c)).toEqual(['f1>q1', 'f1>s1', 'q1>b1', 's1>b1']);
  });
});

describe('delete nodes', () => {
  it('moves the start to the first remaining node that is not a judgement', () => {
    const c: Any = {
      info: { start: 'sm1' },
      nodes: [{ id: 'sm1', type: 'static-md' }, { id: 'c1', type: 'choice' }, { id: 'q2', type: 'quiz' }],
      edges: [{ from: 'sm1', to: 'c1' }, { from: 'c1', to: 'q2' }, { from: 'q2', to: 'sm1' }],
    };
    deleteNodes(c, ['sm1']);
    expect(c.info.start).toBe('q2');
    expect(c.nodes.map((n: Any) => n.id)).toEqual(['c1', 'q2']);
    expect(c.edges).toEqual([{ from: 'c1', to: 'q2' }]);
  });

  it('leaves the start when only judgement nodes remain, and when it was not deleted', () => {
    const c: Any = { info: { start: 'sm1' }, nodes: [{ id: 'sm1', type: 'static-md' }, { id: 'n1', type: 'noul' }], edges: [] };
    deleteNodes(c, new Set(['sm1']));
    expect(c.info.start).toBe('sm1');
    const d = fixture();
    deleteNodes(d, ['s1', 'dm2']);
    expect(d.info.start).toBe('sm1');
    expect(d.edges.map((e: Any) => e.to)).toEqual(['f1', 'q1', 'b1']);
    // a reference to a deleted node elsewhere is left for the checker to report
    expect(d.nodes[0].content.item[0].text).toContain('f1.goal');
  });
});

describe('rename node', () => {
  it('renames f1 to f7 with every reference, keeping placeholder spacing and static texts', () => {
    const c = fixture();
    expect(renameNode(c, 'f1', 'f7')).toBe(true);
    expect(c.nodes[1].id).toBe('f7');
    expect(c.edges[0]).toEqual({ from: 'sm1', to: 'f7' });
    expect(c.edges[1].from).toBe('f7');
    expect(c.edges[1].when.or[0].key).toBe('f7.goal');
    expect(c.edges[1].when.or[1].and[1].key).toBe('f7.goal');
    expect(c.edges[1].when.or[1].and[0].key).toBe('q1.score');
    expect(c.nodes[4].content.state).toEqual({ answer: '{{STORAGE: f7.goal}}', parts: ['{{STORAGE:f7.goal}}', 'x'] });
    expect(c.nodes[4].content.items[0].instructions).toBe('Judge {{ STORAGE:f7.goal }}');
    expect(c.nodes[5].content.prompt[0].text).toBe('On {{STORAGE:  s1.quality  }} and {{STORAGE: f7.goal}}');
    // static content is not a reference
    expect(c.nodes[0].content.item[0].text).toBe('See {{STORAGE: f1.goal}} here');
  });

  it('renames the start and a feedback node’s judge', () => {
    const c = fixture();
    renameNode(c, 'sm1', 'sm9');
    expect(c.info.start).toBe('sm9');
    renameNode(c, 's1', 's4');
    expect(c.nodes[5].content.from).toBe('s4');
    expect(c.edges[4]).toEqual({ from: 's4', to: 'dm2', when: { key: 's4.quality', operator: 'gte', value: 1 } });
  });

  it.each([
    ['the same id', 'f1', 'f1'],
    ['a taken id', 'f1', 'q1'],
    ['an unknown old id', 'f9', 'f7'],
    ['an empty new id', 'f1', ''],
  ])('refuses %s and changes nothing', (_name, from, to) => {
    const c = fixture();
    expect(renameNode(c, from, to)).toBe(false);
    expect(c).toEqual(fixture());
  });

  it('does not rename ids that merely share a prefix', () => {
    const c: Any = {
      nodes: [{ id: 'f1' }, { id: 'f10', content: { prompt: [{ lang: 'en', text: '{{STORAGE: f10.a}} {{STORAGE: f1.a}}' }, { lang: 'pt' }] } }],
      edges: [{ from: 'f10', to: 'f1', when: { key: 'f10.a', operator: 'eq', value: 1 } }],
    };
    renameNode(c, 'f1', 'f2');
    expect(c.nodes[1].content.prompt).toEqual([
      { lang: 'en', text: '{{STORAGE: f10.a}} {{STORAGE: f2.a}}' },
      { lang: 'pt', text: '' },
    ]);
    expect(c.edges[0]).toEqual({ from: 'f10', to: 'f2', when: { key: 'f10.a', operator: 'eq', value: 1 } });
  });

  it('turns state values that are not texts into text', () => {
    const c: Any = { nodes: [{ id: 'c1', content: { state: { a: 3, b: ['x', 4], c: null } } }], edges: [] };
    renameNode(c, 'c1', 'c2');
    expect(c.nodes[0].content.state).toEqual({ a: '3', b: ['x', '4'], c: 'null' });
  });
});

describe('placeholder rewrite', () => {
  const map = new Map([['f1', 'f7']]);
  it.each([
    ['{{STORAGE:f1.goal}}', '{{STORAGE:f7.goal}}'],
    ['{{  STORAGE:   f1.goal   }}', '{{  STORAGE:   f7.goal   }}'],
    ['{{STORAGE: f1.Goal}}', '{{STORAGE: f1.Goal}}'],
    ['{{STORAGE: f1}}', '{{STORAGE: f1}}'],
    ['{{STORAGE : f1.goal}}', '{{STORAGE : f1.goal}}'],
    ['f1.goal', 'f1.goal'],
  ])('%s → %s', (text, expected) => {
    expect(rewritePlaceholders(text, map)).toBe(expected);
  });
});

describe('insert copies and duplicate', () => {
  it('duplicating a judge with its feedback node points the copy at the copied judge', () => {
    const c = fixture();
    const map = duplicateNodes(c, ['s1', 'dm2']);
    expect([...map]).toEqual([
      ['s1', 's2'],
      ['dm2', 'dm1'],
    ]);
    const [s2, dm1] = c.nodes.slice(6);
    expect(dm1.content.from).toBe('s2');
    expect(dm1.content.prompt[0].text).toBe('On {{STORAGE:  s2.quality  }} and {{STORAGE: f1.goal}}');
    // the edge between them is copied with its condition rewritten; edges to other nodes are not
    expect(c.edges.slice(6)).toEqual([{ from: 's2', to: 'dm1', when: { key: 's2.quality', operator: 'gte', value: 1 } }]);
    // references to nodes that were not copied are kept
    expect(s2.content.state.answer).toBe('{{STORAGE: f1.goal}}');
    // the originals are untouched
    expect(c.nodes.slice(0, 6)).toEqual(fixture().nodes);
  });

  it('duplicating a feedback node alone keeps its judge', () => {
    const c = fixture();
    duplicateNodes(c, ['dm2']);
    expect(c.nodes[6]).toMatchObject({ id: 'dm1', content: { from: 's1' } });
    expect(c.edges).toHaveLength(6);
  });

  it('gives consecutive free ids, keeps known sections and drops unknown ones', () => {
    const c = fixture();
    const pasted = [
      { id: 'f1', type: 'form', section: 2, content: {} },
      { id: 'f2', type: 'form', section: 9, content: {} },
      { id: 'q1', type: 'quiz', section: 5, content: {} }, // 5 is known: s1 sits in it
      { id: 'x1', type: 'video' },
      'junk',
    ];
    const map = insertCopies(c, pasted, [{ from: 'f1', to: 'f2' }, { from: 'f1', to: 'zz' }, { from: 'f2', to: 'q1', when: { key: 'f1.goal', operator: 'eq', value: 'a' } }]);
    expect([...map]).toEqual([
      ['f1', 'f2'],
      ['f2', 'f3'],
      ['q1', 'q2'],
    ]);
    const copies = c.nodes.slice(6);
    expect(copies.map((n: Any) => [n.id, n.section])).toEqual([
      ['f2', 2],
      ['f3', undefined],
      ['q2', 5],
    ]);
    expect(c.edges.slice(6)).toEqual([
      { from: 'f2', to: 'f3' },
      { from: 'f3', to: 'q2', when: { key: 'f2.goal', operator: 'eq', value: 'a' } },
    ]);
    // the pasted values themselves are not changed
    expect(pasted[0]).toEqual({ id: 'f1', type: 'form', section: 2, content: {} });
  });
});

describe('structures too deep to walk', () => {
  const deep = (levels: number): Any => {
    let v: Any = { key: 'f1.goal', operator: 'eq', value: 1 };
    for (let i = 0; i < levels; i++) v = { and: [v] };
    return v;
  };

  it('refuses a rename instead of throwing, leaving the course as it was', () => {
    const c = fixture();
    c.edges.push({ from: 'q1', to: 'f1', when: deep(200000) });
    const before = c.edges.length;
    expect(renameNode(c, 'f1', 'f7')).toBe(false);
    expect(c.nodes[1].id).toBe('f1');
    expect(c.edges).toHaveLength(before);
    expect(c.edges[0].to).toBe('f1');
  });

  it('refuses to paste a node too deep to copy', () => {
    const c = fixture();
    const map = insertCopies(c, [{ id: 'q1', type: 'quiz', content: deep(200000) }], []);
    expect(map.size).toBe(0);
    expect(c.nodes).toHaveLength(6);
  });
});

describe('on immer drafts', () => {
  it('leaves the original course untouched and shares what did not change', () => {
    const snapshot = fixture();
    const base = deepFreeze(fixture());
    const moved = applyOperation(base, (d) => moveEdge(d, 's1', 1, 0));
    expect(moved.course.edges.slice(4)).toEqual([base.edges[5], base.edges[4]]);
    expect(moved.course.nodes).toBe(base.nodes);
    const dup = applyOperation(base, (d) => duplicateNodes(d, ['s1', 'dm2']));
    expect(dup.result.get('dm2')).toBe('dm1');
    expect(dup.course.nodes[7].content.from).toBe('s2');
    const renamed = applyOperation(base, (d) => renameNode(d, 'f1', 'f7'));
    expect(renamed.result).toBe(true);
    expect(renamed.course.nodes[2]).toBe(base.nodes[2]);
    expect(base).toEqual(snapshot);
  });
});

// ---------------------------------------------------------------------------
// References keep pointing where they did.

const TYPES = ['static-md', 'dynamic-md', 'quiz', 'form', 'bool', 'choice', 'score', 'noul'] as const;
const PREFIX: Record<string, string> = { 'static-md': 'sm', 'dynamic-md': 'dm', quiz: 'q', form: 'f', bool: 'b', choice: 'c', score: 's', noul: 'n' };

/** Every reference a node or edge makes, as the id it names. */
function nodeRefs(node: Any): string[] {
  const out: string[] = [];
  const scan = (t: unknown) => {
    if (typeof t !== 'string') return;
    for (const m of t.matchAll(/\{\{\s*STORAGE:\s*([a-z]+[0-9]+)\.[a-z0-9-]+\s*\}\}/g)) out.push(m[1]);
  };
  const c = node.content ?? {};
  if (typeof c.from === 'string') out.push(c.from);
  for (const e of c.prompt ?? []) scan(e.text);
  for (const v of Object.values(c.state ?? {})) (Array.isArray(v) ? v : [v]).forEach(scan);
  for (const q of c.items ?? []) scan(q.instructions);
  return out;
}
function condRefs(w: Any): string[] {
  if (!w || typeof w !== 'object') return [];
  if (Array.isArray(w.and)) return w.and.flatMap(condRefs);
  if (Array.isArray(w.or)) return w.or.flatMap(condRefs);
  return typeof w.key === 'string' && w.key.indexOf('.') > 0 ? [w.key.slice(0, w.key.indexOf('.'))] : [];
}
const edgeRefs = (e: Any) => [e.from, e.to, ...condRefs(e.when)];

const courseArb = fc
  .array(fc.constantFrom(...TYPES), { minLength: 1, maxLength: 7 })
  .chain((types) => {
    const counters: Record<string, number> = {};
    const ids = types.map((t) => PREFIX[t] + (counters[t] = (counters[t] ?? 0) + 1));
    const ref = fc.constantFrom(...ids, 'q99');
    const ph = ref.map((id) => `{{ STORAGE: ${id}.k }}`);
    const leaf = fc.record({ key: ref.map((id) => `${id}.k`), operator: fc.constant('eq'), value: fc.constant(1) });
    const cond = fc.oneof(leaf, fc.record({ and: fc.array(leaf, { maxLength: 3 }) }), fc.record({ or: fc.array(fc.oneof(leaf, fc.record({ and: fc.array(leaf) })), { maxLength: 3 }) }));
    const nodeArb = (t: string, id: string) =>
      fc.record({ a: ph, b: ph, from: ref }).map(({ a, b, from }) => ({
        id,
        type: t,
        title: L(),
        content:
          t === 'dynamic-md'
            ? { from, prompt: [{ lang: 'en', text: `${a} then ${b}` }] }
            : ['choice', 'score', 'noul'].includes(t)
              ? { state: { x: a, y: [b, 'plain'] }, items: [{ key: 'k', instructions: `about ${a}` }] }
              : { item: L(a) },
      }));
    const edgeArb = fc.record({ from: fc.constantFrom(...ids), to: fc.constantFrom(...ids), when: fc.option(cond, { nil: undefined }) }).map((e) => {
      const { when, ...rest } = e;
      return when === undefined ? rest : { ...rest, when };
    });
    return fc.record({
      nodes: fc.tuple(...types.map((t, i) => nodeArb(t, ids[i]))),
      edges: fc.array(edgeArb, { maxLength: 8 }),
      start: fc.constantFrom(...ids),
    });
  })
  .map(({ nodes, edges, start }): Any => ({ info: { 'source-language': 'en', start }, nodes, edges }));

/** Frozen all the way down, so that any write to the original throws. */
function deepFreeze<T>(value: T): T {
  if (value && typeof value === 'object' && !Object.isFrozen(value)) {
    Object.freeze(value);
    for (const v of Object.values(value)) deepFreeze(v);
  }
  return value;
}

describe('properties: references', () => {
  it('rename moves every reference to the old id, and only those', () => {
    fc.assert(
      fc.property(courseArb, fc.nat(), (generated, pick) => {
        const before = JSON.stringify(generated);
        const course = deepFreeze(generated);
        const old = course.nodes[pick % course.nodes.length].id;
        const fresh = old.replace(/[0-9]+$/, '') + '77';
        const { course: next, result } = applyOperation(course, (d) => renameNode(d, old, fresh));
        expect(result).toBe(true);
        const map = (id: string) => (id === old ? fresh : id);
        course.nodes.forEach((n: Any, i: number) => expect(nodeRefs(next.nodes[i])).toEqual(nodeRefs(n).map(map)));
        course.edges.forEach((e: Any, i: number) => expect(edgeRefs(next.edges[i])).toEqual(edgeRefs(e).map(map)));
        expect(next.info.start).toBe(map(course.info.start));
        expect(JSON.stringify(course)).toBe(before);
      }),
    );
  });

  it('duplicate and paste: copies refer to copies of copied nodes and to the same other nodes; originals keep theirs', () => {
    fc.assert(
      fc.property(courseArb, courseArb, fc.array(fc.nat(), { minLength: 1, maxLength: 4 }), (generated, source, picks) => {
        const before = JSON.stringify(generated);
        const course = deepFreeze(generated);
        for (const [target, from] of [
          [course, course],
          [course, source],
        ] as const) {
          const chosen = [...new Set(picks.map((p) => from.nodes[p % from.nodes.length].id))];
          const given = chosen.map((id) => from.nodes.find((n: Any) => n.id === id));
          const { course: next, result: map } = applyOperation(target, (d) =>
            from === target ? duplicateNodes(d, chosen) : insertCopies(d, given, from.edges),
          );
          const m = (id: string) => map.get(id) ?? id;
          const ids = next.nodes.map((n: Any) => n.id);
          expect(new Set(ids).size).toBe(ids.length);
          expect(next.nodes.slice(0, target.nodes.length)).toEqual(target.nodes);
          expect(next.edges.slice(0, target.edges.length)).toEqual(target.edges);
          given.forEach((orig: Any, k: number) => {
            const copy = next.nodes[target.nodes.length + k];
            expect(copy.id).toBe(map.get(orig.id));
            expect(nodeRefs(copy)).toEqual(nodeRefs(orig).map(m));
          });
          const among = from.edges.filter((e: Any) => map.has(e.from) && map.has(e.to));
          expect(next.edges.slice(target.edges.length).map(edgeRefs)).toEqual(among.map((e: Any) => edgeRefs(e).map(m)));
        }
        expect(JSON.stringify(course)).toBe(before);
      }),
    );
  });
});

describe('properties: tolerance', () => {
  const junk = fc.jsonValue();
  const courseLike = fc.oneof(
    junk,
    fc.record({ info: junk, nodes: fc.oneof(junk, fc.array(fc.oneof(junk, fc.record({ id: fc.constantFrom('q1', 'f1', 's1', 'dm1', 'sm1'), type: fc.constantFrom('quiz', 'form', 'score', 'dynamic-md', 'static-md', 'x'), content: junk, section: junk })))), edges: fc.oneof(junk, fc.array(fc.oneof(junk, fc.record({ from: junk, to: junk, when: junk })))) }, { requiredKeys: [] }),
  );
  it('no operation throws on any JSON', () => {
    fc.assert(
      fc.property(courseLike, fc.array(junk, { maxLength: 3 }), (course, loose) => {
        const run = (op: (c: Any) => unknown) => op(JSON.parse(JSON.stringify(course ?? null)));
        run((c) => addNode(c, 'quiz', ['en'], 2));
        run((c) => insertEdge(c, 'q1', 'f1'));
        run((c) => moveEdge(c, 'q1', 0, 1));
        run((c) => deleteEdges(c, [0, 1]));
        run((c) => deleteNodes(c, ['q1', 'sm1']));
        run((c) => renameNode(c, 'q1', 'q5'));
        run((c) => renameNode(c, 's1', 's5'));
        run((c) => duplicateNodes(c, ['q1', 'dm1', 's1']));
        run((c) => insertCopies(c, loose, loose));
      }),
    );
  });
});
