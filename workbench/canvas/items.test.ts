// Course → canvas items: positions and their fallbacks, edge numbering and labels,
// `from` links, section frames, and reuse of unchanged items.
import { freeze, produce } from 'immer';
import { describe, expect, it } from 'vitest';
import { buildEdgeItems, buildFrames, buildNodeItems, reselectEdges, reselectNodes, selectionAfter, withoutHints, type BuildInput, type PickChange } from './items';

type Obj = Record<string, any>;
const t = (text: string, lang = 'en') => [{ lang, text }];
const none = { nodes: [], edge: null };
const input = (course: Obj, extra: Partial<BuildInput> = {}): BuildInput => ({
  course,
  lang: 'en',
  diagnostics: null,
  selection: none,
  trail: null,
  ...extra,
});

const course = (): Obj => ({
  info: { start: 'q1', 'source-language': 'en' },
  nodes: [
    { id: 'q1', type: 'quiz', position: { x: 10, y: 20 }, title: [{ lang: 'pt', text: 'Teste' }, { lang: 'en', text: 'Test' }] },
    { id: 'c1', type: 'choice', title: t('Pick') },
    { id: 'dm1', type: 'dynamic-md', position: { x: 'a', y: 3 }, title: t(''), content: { from: 'c1' } },
    'not a node',
    { id: 'q1', type: 'static-md', title: t('duplicate id') },
    { id: 'x1', type: 'mystery', position: { x: 1, y: 2 } },
  ],
  edges: [
    { from: 'q1', to: 'c1', when: { key: 'q1.score', operator: 'gte', value: 1 } },
    { from: 'q1', to: 'gone' },
    { from: 'q1', to: 'dm1' },
    { from: 'c1', to: 'dm1' },
    { from: 'c1', to: 'c1', when: { key: 'c1.track', operator: 'eq', value: 'first' } },
  ],
});

describe('node items', () => {
  it('take the stored position, else the previous one, else the grid slot of their index among valid nodes', () => {
    const items = buildNodeItems(input(course()));
    expect(items.map((i) => [i.id, i.type, i.position])).toEqual([
      ['q1', 'card', { x: 10, y: 20 }],
      ['c1', 'diamond', { x: 260, y: 0 }],
      ['dm1', 'card', { x: 520, y: 0 }],
      ['x1', 'card', { x: 1, y: 2 }],
    ]);
    const moved = items.map((i) => (i.id === 'c1' ? { ...i, position: { x: 999, y: 5 } } : i));
    expect(buildNodeItems(input(course()), moved)[1].position).toEqual({ x: 999, y: 5 });
  });

  it('carry the title in the canvas language, the start mark, problems, trail marks and selection', () => {
    const problem = { level: 'error', where: 'node q1', message: 'm', code: 'c', params: {}, node: 'q1', source: 'rules' } as const;
    const items = buildNodeItems(
      input(course(), {
        lang: 'pt',
        selection: { nodes: ['c1'], edge: null },
        diagnostics: { byNode: { q1: [problem] }, byEdge: {} },
        trail: { history: ['q1', 'c1'], currentId: 'c1', steps: [], forced: ['c1'] },
      }),
    );
    const [q1, c1, dm1] = items;
    expect(q1.data).toMatchObject({ title: 'Teste', start: true, trail: 'visited', problems: [problem] });
    expect(c1.data).toMatchObject({ title: 'Pick', start: false, trail: 'current', forced: true });
    expect([q1.selected, c1.selected, dm1.selected]).toEqual([false, true, false]);
    expect(dm1.data.title).toBe('');
  });

  it('reuse unchanged items, and equal problem lists from a new check, so only changed cards redraw', () => {
    const c = course();
    const problem = () => ({ level: 'warning', where: 'node c1', message: 'm', code: 'c', params: {}, node: 'c1', source: 'rules' }) as const;
    const first = buildNodeItems(input(c, { diagnostics: { byNode: { c1: [problem()] }, byEdge: {} } }));
    const renamed = { ...c, nodes: c.nodes.map((n: Obj, i: number) => (i === 0 ? { ...n, title: t('Renamed') } : n)) };
    const second = buildNodeItems(input(renamed, { diagnostics: { byNode: { c1: [problem()] }, byEdge: {} } }), first);
    expect(second[0]).not.toBe(first[0]);
    expect(second[0].data.title).toBe('Renamed');
    expect(second.slice(1)).toEqual(first.slice(1));
    second.slice(1).forEach((item, k) => expect(item).toBe(first[k + 1]));
  });

  it('give back the previous lists themselves when a change touched nothing they draw, so the canvas is not handed new ones', () => {
    const c = course();
    c.nodes[1].section = 2;
    const nodes = buildNodeItems(input(c));
    const edges = buildEdgeItems(input(c));
    const frames = buildFrames(c, 'en', nodes);
    expect(frames).toHaveLength(2);
    // A new course object (as every edit makes) whose drawn parts are equal, and a new equal selection.
    const touched = { ...c, info: { ...c.info, author: 'someone else' } };
    expect(buildNodeItems(input(touched, { selection: { nodes: [], edge: null } }), nodes)).toBe(nodes);
    expect(buildEdgeItems(input(touched, { selection: { nodes: [], edge: null } }), edges)).toBe(edges);
    expect(buildFrames(touched, 'en', nodes, frames)).toBe(frames);
    // A title changes one card, never the edges.
    const renamed = { ...c, nodes: c.nodes.map((n: Obj, i: number) => (i === 0 ? { ...n, title: t('Renamed') } : n)) };
    expect(buildNodeItems(input(renamed), nodes)).not.toBe(nodes);
    expect(buildEdgeItems(input(renamed), edges)).toBe(edges);
  });

  it('after a change of the selection alone, flip only the flags that changed, as a full build would', () => {
    const c = course();
    const nodes = buildNodeItems(input(c, { selection: { nodes: ['q1'], edge: null } }));
    const edges = buildEdgeItems(input(c, { selection: { nodes: ['q1'], edge: null } }));
    const picked = { nodes: ['c1', 'x1'], edge: null };
    const renodes = reselectNodes(nodes, picked);
    expect(renodes).toEqual(buildNodeItems(input(c, { selection: picked }), nodes));
    expect(renodes[2]).toBe(nodes[2]);
    expect(reselectNodes(renodes, { nodes: ['x1', 'c1'], edge: null })).toBe(renodes);
    const edge = { nodes: [], edge: 3 };
    const reedges = reselectEdges(edges, edge);
    expect(reedges).toEqual(buildEdgeItems(input(c, { selection: edge }), edges));
    expect(reedges.filter((e, i) => e !== edges[i]).map((e) => e.id)).toEqual(['e3']);
    expect(reselectEdges(edges, picked)).toBe(edges);
  });

  it('read frozen courses once, and still follow every edit of them', () => {
    const c = freeze(course(), true);
    const first = buildEdgeItems(input(c));
    expect(first.find((e) => e.id === 'e0')!.data!.label).toBe('q1.score ≥ 1');
    const edited = produce(c, (d: Obj) => {
      d.edges[0].when.value = 2;
      d.nodes.push({ id: 'sm7', type: 'static-md', title: t('New') });
    });
    expect(buildEdgeItems(input(edited), first).find((e) => e.id === 'e0')!.data!.label).toBe('q1.score ≥ 2');
    expect(buildNodeItems(input(edited)).map((n) => n.id)).toEqual(['q1', 'c1', 'dm1', 'x1', 'sm7']);
    expect(buildNodeItems(input(c)).map((n) => n.id)).toEqual(['q1', 'c1', 'dm1', 'x1']);
  });

  it('keep a dragged node where the canvas put it until the drag ends', () => {
    const items = buildNodeItems(input(course()));
    const dragging = items.map((i) => (i.id === 'q1' ? { ...i, dragging: true, position: { x: 400, y: 400 } } : i));
    expect(buildNodeItems(input(course()), dragging)[0].position).toEqual({ x: 400, y: 400 });
  });
});

describe('edge items', () => {
  it('draw edges between existing nodes only, numbered among the drawn ones, with condition text or fallback', () => {
    const edges = buildEdgeItems(input(course(), { selection: { nodes: [], edge: 2 } }));
    const flows = edges.filter((e) => e.type === 'flow');
    expect(flows.map((e) => [e.id, e.source, e.target, e.data!.order, e.data!.siblings, e.data!.fallback, e.data!.label, e.selected])).toEqual([
      ['e0', 'q1', 'c1', 1, 3, false, 'q1.score ≥ 1', false],
      ['e2', 'q1', 'dm1', 2, 3, true, '', true],
      ['e3', 'c1', 'dm1', 1, 2, true, '', false],
      ['e4', 'c1', 'c1', 2, 2, false, 'c1.track = first', false],
    ]);
  });

  it('link a feedback writer to the judgement it writes from, not selectable', () => {
    const links = buildEdgeItems(input(course())).filter((e) => e.type === 'from');
    expect(links).toEqual([{ id: 'from-dm1', type: 'from', source: 'c1', target: 'dm1', selected: false, selectable: false, focusable: false }]);
  });

  it('mark the edges the preview took, with the reason', () => {
    const edges = buildEdgeItems(
      input(course(), { trail: { history: [], currentId: null, steps: [{ from: 'q1', to: 'dm1', edge: 2, reason: 'no condition held' }], forced: [] } }),
    );
    const e2 = edges.find((e) => e.id === 'e2')!;
    expect(e2.data).toMatchObject({ taken: true, reason: 'no condition held' });
    expect(edges.find((e) => e.id === 'e0')!.data).toMatchObject({ taken: false, reason: null });
  });
});

describe('section frames', () => {
  const sections = (extra: Obj = {}): Obj => ({
    info: { ...extra },
    nodes: [
      { id: 'sm1', type: 'static-md', position: { x: 0, y: 0 } },
      { id: 'sm2', type: 'static-md', section: 1, position: { x: 300, y: 100 } },
      { id: 'c1', type: 'choice', section: 3, position: { x: 1000, y: 0 } },
    ],
  });

  it('frame each used section around its nodes, grown by 28 and 18 more at the top, behind the nodes', () => {
    const c = sections({ sections: [{ number: 3, title: t('Judging') }] });
    const frames = buildFrames(c, 'en', buildNodeItems(input(c)));
    expect(frames.map((f) => [f.id, f.position, f.data.width, f.data.height, f.data.title, f.data.color, f.zIndex])).toEqual([
      ['section-1', { x: -28, y: -46 }, 520 + 56, 192 + 56 + 18, null, '#4f7cff', -1],
      ['section-3', { x: 972, y: -46 }, 120 + 56, 120 + 56 + 18, 'Judging', '#2f9e44', -1],
    ]);
  });

  it('draw no frame when one section is used and none is declared', () => {
    const c = sections();
    c.nodes[2].section = 1;
    expect(buildFrames(c, 'en', buildNodeItems(input(c)))).toEqual([]);
    const declared = { ...c, info: { sections: [{ number: 2, title: t('Empty') }] } };
    expect(buildFrames(declared, 'en', buildNodeItems(input(declared))).map((f) => f.id)).toEqual(['section-1']);
  });

  it('use measured sizes when known', () => {
    const c = sections();
    const items = buildNodeItems(input(c)).map((i) => (i.id === 'c1' ? { ...i, measured: { width: 150, height: 170 } } : i));
    const frame = buildFrames(c, 'en', items).find((f) => f.id === 'section-3')!;
    expect([frame.data.width, frame.data.height]).toEqual([150 + 56, 170 + 56 + 18]);
  });
});

describe('what the canvas is told of nodes it has not measured', () => {
  it('their default size and side handles, so it can cull them and end their edges without drawing them', () => {
    const items = buildNodeItems(input(course()));
    const q1 = items.find((i) => i.id === 'q1')!;
    const c1 = items.find((i) => i.id === 'c1')!;
    expect([q1.initialWidth, q1.initialHeight, c1.initialWidth, c1.initialHeight]).toEqual([220, 92, 120, 120]);
    expect(q1.handles?.map((h) => [h.type, h.position, h.x, h.y + h.height / 2])).toEqual([
      ['target', 'left', -4, 47.5],
      ['source', 'right', 214, 47.5],
    ]);
    expect(c1.handles?.map((h) => [h.type, h.position, h.x, h.y + h.height / 2])).toEqual([
      ['target', 'left', -5, 60],
      ['source', 'right', 115, 60],
    ]);
  });

  it('are dropped once measured, and not given again when the items are rebuilt', () => {
    const built = buildNodeItems(input(course()));
    expect(withoutHints(built)).toBe(built);
    const measured = built.map((i) => (i.id === 'c1' ? { ...i, measured: { width: 120, height: 120 } } : i));
    const settled = withoutHints(measured);
    const c1 = settled.find((i) => i.id === 'c1')!;
    expect([c1.handles, c1.initialWidth, c1.initialHeight, c1.measured]).toEqual([undefined, undefined, undefined, { width: 120, height: 120 }]);
    expect(settled.filter((i) => i.id !== 'c1').every((i, k) => i === measured.filter((m) => m.id !== 'c1')[k])).toBe(true);
    // A later change of the course rebuilds c1 with its measurement and no hints.
    const renamed = produce(course(), (d: Obj) => {
      d.nodes[1].title = t('Pick one');
    });
    const rebuilt = buildNodeItems(input(renamed), settled).find((i) => i.id === 'c1')!;
    expect(rebuilt.data.title).toBe('Pick one');
    expect([rebuilt.handles, rebuilt.measured]).toEqual([undefined, { width: 120, height: 120 }]);
  });
});

describe('the selection after the author picks on the canvas', () => {
  const node = (id: string, selected = true): PickChange => ({ kind: 'node', id, selected });
  const edge = (id: string, selected = true): PickChange => ({ kind: 'edge', id, selected });
  it.each([
    ['a click on a node while an edge is selected', { nodes: [], edge: 2 }, [node('q1'), edge('e2', false)], { nodes: ['q1'], edge: null }],
    ['a click on another node', { nodes: ['q1'], edge: null }, [node('q1', false), node('b1')], { nodes: ['b1'], edge: null }],
    ['Shift adds after the ones kept, in order', { nodes: ['b1', 'q1'], edge: null }, [node('sm1')], { nodes: ['b1', 'q1', 'sm1'], edge: null }],
    ['Shift on a selected node lets it go', { nodes: ['b1', 'q1'], edge: null }, [node('b1', false)], { nodes: ['q1'], edge: null }],
    ['a click on an edge (edge first, then the nodes let go)', { nodes: ['q1'], edge: null }, [edge('e3'), node('q1', false)], { nodes: [], edge: 3 }],
    ['a click on the empty graph', { nodes: ['q1'], edge: null }, [node('q1', false)], { nodes: [], edge: null }],
    ['letting go of another edge keeps the selected one', { nodes: [], edge: 1 }, [edge('e4', false)], { nodes: [], edge: 1 }],
    ['links of feedback nodes are never an edge selection', { nodes: [], edge: null }, [edge('from-dm1')], { nodes: [], edge: null }],
  ])('%s', (_, shown, picks, expected) => {
    expect(selectionAfter(shown as { nodes: string[]; edge: number | null }, picks)).toEqual(expected);
  });
});
