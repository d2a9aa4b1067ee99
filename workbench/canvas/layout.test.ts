// Automatic layout: the graphs given to the engine, sections side by side, and how a
// requested layout is written (clean first layout, undoable relayout, stale and failed results).
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import ELK from 'elkjs/lib/elk.bundled.js';
import { documentStore, docOps } from '../session/documentStore';
import { noticeStore } from './bridge';
import { computeLayout, drawsAfterLayout, LAYOUT_OPTIONS, rememberingEngine, sectionGraphs, type LayoutEngine } from './layout';
import { runLayout } from './layoutRunner';

type Obj = Record<string, any>;

const elk = new ELK();
const engine: LayoutEngine = (graph) => elk.layout(graph as never) as never;

const sectioned = (): Obj => ({
  info: {},
  nodes: [
    { id: 'sm1', type: 'static-md' },
    { id: 'c1', type: 'choice' },
    { id: 'sm2', type: 'static-md', section: 5 },
    { id: 'q1', type: 'quiz', section: 2 },
    { id: 'sm3', type: 'static-md', section: 5 },
    { id: 7 },
  ],
  edges: [
    { from: 'sm1', to: 'c1' },
    { from: 'c1', to: 'c1' },
    { from: 'c1', to: 'q1' },
    { from: 'sm2', to: 'sm3' },
    { from: 'sm2', to: 'missing' },
  ],
});

describe('what the engine is given', () => {
  it('one graph per section in ascending order, sized nodes, inner edges named by section, no self-loops', () => {
    const graphs = sectionGraphs(sectioned(), new Map([['sm1', { width: 240, height: 110 }]]));
    expect(graphs.map((g) => g.graph.id)).toEqual(['section-1', 'section-2', 'section-5']);
    expect(graphs[0].graph.children).toEqual([
      { id: 'sm1', width: 240, height: 110 },
      { id: 'c1', width: 120, height: 120 },
    ]);
    expect(graphs[0].graph.edges).toEqual([{ id: 'e1-0', sources: ['sm1'], targets: ['c1'] }]);
    expect(graphs[1].graph.edges).toEqual([]);
    expect(graphs[2].graph.edges).toEqual([{ id: 'e5-0', sources: ['sm2'], targets: ['sm3'] }]);
    expect(graphs[0].graph.layoutOptions).toEqual({
      'elk.algorithm': 'layered',
      'elk.direction': 'RIGHT',
      'elk.layered.spacing.nodeNodeBetweenLayers': '90',
      'elk.spacing.nodeNode': '50',
      'elk.layered.nodePlacement.strategy': 'NETWORK_SIMPLEX',
      'elk.layered.cycleBreaking.strategy': 'DEPTH_FIRST',
      'elk.layered.considerModelOrder.strategy': 'NODES_AND_EDGES',
      'elk.edgeRouting': 'SPLINES',
    });
    expect(LAYOUT_OPTIONS).toEqual(graphs[0].graph.layoutOptions);
  });
});

describe('when the Map waits for a layout before drawing', () => {
  const placed = { id: 'a', type: 'quiz', position: { x: 0, y: 0 } };
  const unplaced = { id: 'b', type: 'quiz' };
  it.each([
    ['a pending layout of a course no node of which has a place', [unplaced, { id: 'c', position: { x: 'left' } }], 1700000000000, true],
    ['a pending layout of a course with one placed node', [unplaced, placed], 1700000000000, false],
    ['no layout pending, nothing placed', [unplaced], 0, false],
    ['no layout pending, all placed', [placed], 0, false],
  ])('%s', (_, nodes, requested, expected) => {
    expect(drawsAfterLayout({ info: {}, nodes, edges: [] }, requested as number)).toBe(expected);
  });
});

describe('computing positions', () => {
  it('lays sections 1, 2 and 5 out as blocks left to right, 110 apart, flowing right inside each', async () => {
    const positions = await computeLayout(sectioned(), new Map(), engine);
    expect(Object.keys(positions).sort()).toEqual(['c1', 'q1', 'sm1', 'sm2', 'sm3']);
    for (const p of Object.values(positions)) expect(Number.isInteger(p.x) && Number.isInteger(p.y)).toBe(true);
    expect(positions.c1.x).toBeGreaterThanOrEqual(positions.sm1.x + 220 + 90);
    const endOf1 = Math.max(positions.sm1.x + 220, positions.c1.x + 120);
    // ELK keeps its own margin inside each block, so the gap is at least 110.
    expect(positions.q1.x).toBeGreaterThanOrEqual(endOf1 + 110);
    expect(positions.sm2.x).toBeGreaterThanOrEqual(positions.q1.x + 220 + 110);
    expect(positions.sm3.x).toBeGreaterThan(positions.sm2.x);
  });

  it('an edge between sections changes neither block', async () => {
    const plain = sectioned();
    const linked = sectioned();
    linked.edges.push({ from: 'sm1', to: 'sm2' }, { from: 'q1', to: 'sm3' });
    expect(await computeLayout(linked, new Map(), engine)).toEqual(await computeLayout(plain, new Map(), engine));
  });

  // The engine's answers for a small two-section course with a cycle, a judgement, a measured
  // node and an edge between sections: any change of settings, sizes or block placement shows here.
  const pinned = (): Obj => ({
    info: {},
    nodes: [
      { id: 'sm1', type: 'static-md' },
      { id: 'q1', type: 'quiz' },
      { id: 'c1', type: 'choice' },
      { id: 'sm2', type: 'static-md' },
      { id: 'sm3', type: 'static-md' },
      { id: 'b1', type: 'bool', section: 2 },
      { id: 's1', type: 'score', section: 2 },
      { id: 'sm4', type: 'static-md', section: 2 },
    ],
    edges: [
      { from: 'sm1', to: 'q1' },
      { from: 'q1', to: 'c1', when: {} },
      { from: 'q1', to: 'sm2' },
      { from: 'c1', to: 'sm3' },
      { from: 'c1', to: 'sm2' },
      { from: 'sm2', to: 'sm1' },
      { from: 'sm3', to: 'b1' },
      { from: 'b1', to: 's1' },
      { from: 'b1', to: 'sm4' },
      { from: 's1', to: 'sm4' },
    ],
  });
  const pinnedPositions = {
    sm1: { x: 12, y: 162 },
    q1: { x: 322, y: 103 },
    c1: { x: 632, y: 70 },
    sm2: { x: 842, y: 154 },
    sm3: { x: 842, y: 12 },
    b1: { x: 1184, y: 81 },
    s1: { x: 1494, y: 12 },
    sm4: { x: 1704, y: 81 },
  };
  const measured = new Map([['q1', { width: 220, height: 110 }]]);

  it('gives exactly the known positions for a small course', async () => {
    expect(await computeLayout(pinned(), measured, engine)).toEqual(pinnedPositions);
  });

  it('places the blocks in section order whatever order the engine answers in', async () => {
    // The later section answers first, as when two workers race.
    const racing: LayoutEngine = (graph) =>
      new Promise((resolve) => setTimeout(() => resolve(engine(graph)), graph.id === 'section-1' ? 30 : 0));
    expect(await computeLayout(pinned(), measured, racing)).toEqual(pinnedPositions);
  });

  it('a remembering engine lays out again only the sections whose graph changed, and forgets failures', async () => {
    const asked: string[] = [];
    let failing = false;
    const counting: LayoutEngine = (graph) => {
      asked.push(graph.id);
      return failing ? Promise.reject(new Error('worker gone')) : engine(graph);
    };
    const remembering = rememberingEngine(counting);
    const first = await computeLayout(pinned(), measured, remembering);
    expect(asked).toEqual(['section-1', 'section-2']);
    // The same course again, even twice at once: nothing is laid out again.
    await Promise.all([computeLayout(pinned(), measured, remembering), computeLayout(pinned(), measured, remembering)]);
    expect(asked).toEqual(['section-1', 'section-2']);
    // A new size in section 2 lays out section 2 only; section 1 keeps its answer.
    const resized = await computeLayout(pinned(), new Map([...measured, ['s1', { width: 120, height: 160 }]]), remembering);
    expect(asked).toEqual(['section-1', 'section-2', 'section-2']);
    expect(resized.sm1).toEqual(first.sm1);
    failing = true;
    const edited = pinned();
    edited.edges.pop();
    await expect(computeLayout(edited, measured, remembering)).rejects.toThrow('worker gone');
    failing = false;
    expect(await computeLayout(edited, measured, remembering)).toEqual(await computeLayout(edited, measured, engine));
  });

  it('a failing engine rejects, so nothing is written', async () => {
    await expect(computeLayout(sectioned(), new Map(), () => Promise.reject(new Error('boom')))).rejects.toThrow('boom');
  });
});

describe('running a requested layout', () => {
  const s = () => documentStore.getState() as any;
  const unpositioned = () => ({ info: {}, nodes: [{ id: 'sm1', type: 'static-md', title: [] }, { id: 'sm2', type: 'static-md', title: [] }], edges: [{ from: 'sm1', to: 'sm2' }] });

  beforeEach(() => noticeStore.setState({ notice: null }));
  afterEach(() => docOps.unload());

  it('a course that never had positions: laid out without an undo step, and it stays clean', async () => {
    docOps.load(unpositioned(), { docId: 'd1', saved: true });
    docOps.requestLayout();
    const fit = vi.fn();
    expect(await runLayout('d1', s().layoutRequested, new Map(), engine, fit)).toBe('done');
    expect(s().course.nodes[0].position).toBeDefined();
    expect(Object.keys(s().course.nodes[0])).toEqual(['id', 'type', 'position', 'title']);
    expect(s().past).toEqual([]);
    expect(s().course).toBe(s().savedCourse);
    expect(s().layoutRequested).toBe(0);
    await vi.waitFor(() => expect(fit).toHaveBeenCalled());
  });

  it('a course with some positions: the whole course is laid out as one undoable "move" and it is dirty', async () => {
    const c = unpositioned();
    (c.nodes[0] as Obj).position = { x: 5000, y: 5000 };
    docOps.load(c, { docId: 'd1', saved: true });
    docOps.requestLayout();
    await runLayout('d1', s().layoutRequested, new Map(), engine, () => undefined);
    expect(s().course.nodes[0].position.x).toBeLessThan(5000);
    expect(s().past.length).toBe(1);
    expect(s().lastLabel).toBe('move');
    expect(s().course).not.toBe(s().savedCourse);
  });

  it('a result for a replaced request or another document is dropped', async () => {
    docOps.load(unpositioned(), { docId: 'd1', saved: true });
    documentStore.setState({ layoutRequested: 1 });
    const slow: LayoutEngine = async (g) => {
      documentStore.setState({ layoutRequested: 2 });
      return engine(g);
    };
    expect(await runLayout('d1', 1, new Map(), slow, () => undefined)).toBe('dropped');
    expect(s().course.nodes[0].position).toBeUndefined();
    expect(await runLayout('other', 2, new Map(), engine, () => undefined)).toBe('dropped');
  });

  it('the answer is written a task after it arrives, and dropped if the request changed in between', async () => {
    docOps.load(unpositioned(), { docId: 'd1', saved: true });
    documentStore.setState({ layoutRequested: 1 });
    let answered!: () => void;
    const answer = new Promise<void>((resolve) => (answered = resolve));
    const watched: LayoutEngine = async (g) => {
      const out = await engine(g);
      answered();
      return out;
    };
    const run = runLayout('d1', 1, new Map(), watched, () => undefined);
    await answer;
    for (let i = 0; i < 10; i++) await Promise.resolve();
    expect(s().course.nodes[0].position).toBeUndefined();
    documentStore.setState({ layoutRequested: 2 });
    expect(await run).toBe('dropped');
    expect(s().course.nodes[0].position).toBeUndefined();
    expect(s().layoutRequested).toBe(2);
  });

  it('a failed layout leaves the positions untouched and tells the author', async () => {
    docOps.load(unpositioned(), { docId: 'd1', saved: true });
    docOps.requestLayout();
    const before = s().course;
    expect(await runLayout('d1', s().layoutRequested, new Map(), () => Promise.reject(new Error('worker gone')), () => undefined)).toBe('failed');
    expect(s().course).toBe(before);
    expect(s().layoutRequested).toBe(0);
    expect(noticeStore.getState().notice).toMatchObject({ kind: 'error' });
    expect(noticeStore.getState().notice!.text).toContain('worker gone');
  });
});
