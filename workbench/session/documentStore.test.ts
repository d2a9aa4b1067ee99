// The document store: undo steps and their coalescing, the history limit, dirty
// state by identity, positions, and the diagnostics schedule.
import { documentStore, docOps, isDirty, HISTORY_LIMIT } from './documentStore';

function course(title = 'T', extra: Record<string, unknown> = {}) {
  return {
    info: { 'source-language': 'pt', title: [{ lang: 'pt', text: title }], start: 'sm1' },
    nodes: [
      { id: 'sm1', type: 'static-md', title: [{ lang: 'pt', text: 'a' }], content: { item: [{ lang: 'pt', text: 'x' }] } },
      { id: 'q1', type: 'quiz', position: { x: 10, y: 20 }, title: [{ lang: 'pt', text: 'b' }] },
    ],
    edges: [],
    ...extra,
  };
}

const state = () => documentStore.getState();
const setTitle = (text: string) => (draft: any) => {
  draft.info.title[0].text = text;
};

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date('2026-01-01T10:00:00Z'));
  docOps.load(course(), { docId: 'd1', path: '/c/a.mgf', saved: true });
});

afterEach(() => {
  docOps.unload();
  vi.useRealTimers();
});

describe('recording changes', () => {
  it.each([
    ['same label, 100 ms apart', 'text:t:pt', 'text:t:pt', 100, 1],
    ['same label, 899 ms apart', 'text:t:pt', 'text:t:pt', 899, 1],
    ['same label, 900 ms apart', 'text:t:pt', 'text:t:pt', 900, 2],
    ['another field', 'text:t:pt', 'text:t:en', 100, 2],
    ['empty label never joins', '', '', 100, 2],
  ])('%s gives %s steps', (_name, first, second, gap, steps) => {
    docOps.update(setTitle('a'), first);
    vi.advanceTimersByTime(gap);
    docOps.update(setTitle('ab'), second);
    expect(state().past).toHaveLength(steps);
  });

  it('keeps joining a run of quick edits however long it lasts', () => {
    for (let i = 0; i < 10; i++) {
      docOps.update(setTitle('x'.repeat(i + 1)), 'text:t:pt');
      vi.advanceTimersByTime(800);
    }
    expect(state().past).toHaveLength(1);
    docOps.undo();
    expect((state().course as any).info.title[0].text).toBe('T');
  });

  it('never joins agent changes, each labelled with its own time', () => {
    docOps.update(setTitle('a'), `agent:${Date.now()}`);
    vi.advanceTimersByTime(5);
    docOps.update(setTitle('b'), `agent:${Date.now()}`);
    expect(state().past).toHaveLength(2);
  });

  it('keeps only the last 200 undo steps', () => {
    const first = state().course;
    for (let i = 0; i < 201; i++) docOps.update(setTitle(`v${i}`), null);
    expect(state().past).toHaveLength(HISTORY_LIMIT);
    expect(state().past[0]).not.toBe(first);
    for (let i = 0; i < 250; i++) docOps.undo();
    expect((state().course as any).info.title[0].text).toBe('v0');
  });

  it('makes a new course object and leaves the old one and untouched parts as they were', () => {
    const before = state().course as any;
    docOps.update(setTitle('new'), 'rename');
    const after = state().course as any;
    expect(after).not.toBe(before);
    expect(before.info.title[0].text).toBe('T');
    expect(after.nodes).toBe(before.nodes);
  });

  it('leaves course and history alone when a change fails', () => {
    const before = state().course as any;
    expect(() =>
      docOps.update((d: any) => {
        d.info.title[0].text = 'half';
        throw new Error('broken change');
      }, 'x'),
    ).toThrow('broken change');
    expect(state().course).toBe(before);
    expect(state().past).toEqual([]);
    expect(before.info.title[0].text).toBe('T');
  });

  it('ignores changes without a course', () => {
    docOps.unload();
    docOps.update(setTitle('x'), 'a');
    docOps.replace(course(), 'b');
    docOps.setPositions({ sm1: { x: 1, y: 1 } }, true);
    expect(state().course).toBeNull();
    expect(state().past).toEqual([]);
  });

  it('clears redo on a new change and keeps the selection through undo', () => {
    docOps.select({ nodes: ['sm1'] });
    docOps.update(setTitle('a'), 'x');
    docOps.undo();
    expect(state().future).toHaveLength(1);
    expect(state().selection.nodes).toEqual(['sm1']);
    docOps.update(setTitle('b'), 'y');
    expect(state().future).toEqual([]);
  });
});

describe('dirty state', () => {
  it('follows identity with the saved course through undo and redo', () => {
    expect(isDirty(state())).toBe(false);
    docOps.update(setTitle('a'), 'x');
    expect(isDirty(state())).toBe(true);
    docOps.undo();
    expect(isDirty(state())).toBe(false);
    docOps.redo();
    expect(isDirty(state())).toBe(true);
  });

  it('after edit, save, undo: dirty; redo: clean again', () => {
    docOps.update(setTitle('a'), 'x');
    documentStore.setState({ savedCourse: state().course });
    docOps.undo();
    expect(isDirty(state())).toBe(true);
    docOps.redo();
    expect(isDirty(state())).toBe(false);
  });

  it('stays dirty when an edit restores the same content', () => {
    docOps.update(setTitle('a'), 'x');
    vi.advanceTimersByTime(1000);
    docOps.update(setTitle('T'), 'x');
    expect(state().course).toEqual(state().savedCourse);
    expect(isDirty(state())).toBe(true);
  });

  it('a document loaded unsaved is dirty from the start', () => {
    docOps.load(course(), { docId: 'd2', saved: false });
    expect(isDirty(state())).toBe(true);
  });
});

describe('positions', () => {
  it('rounds, writes only what changed, and puts a new position before the title', () => {
    const before = state().course as any;
    docOps.setPositions({ sm1: { x: 1.5, y: -2.5 }, q1: { x: 10, y: 20 } });
    const after = state().course as any;
    expect(Object.keys(after.nodes[0])).toEqual(['id', 'type', 'position', 'title', 'content']);
    expect(after.nodes[0].position).toEqual({ x: 2, y: -2 });
    expect(after.nodes[1]).toBe(before.nodes[1]);
  });

  it('does nothing when nothing moves', () => {
    const before = state().course as any;
    docOps.setPositions({ q1: { x: 10.2, y: 19.6 } }, true);
    expect(state().course).toBe(before);
    expect(state().past).toEqual([]);
  });

  it('records "move" when undoable, and otherwise joins the change before it', () => {
    docOps.setPositions({ q1: { x: 50, y: 50 } }, true);
    expect(state().past).toHaveLength(1);
    expect(state().lastLabel).toBe('move');
    docOps.update((d: any) => d.nodes.push({ id: 'q2', type: 'quiz' }), 'add');
    docOps.setPositions({ q2: { x: 5, y: 5 } });
    expect(state().past).toHaveLength(2);
    docOps.undo();
    expect((state().course as any).nodes).toHaveLength(2);
    expect((state().course as any).nodes[1].position).toEqual({ x: 50, y: 50 });
  });
});

describe('diagnostics schedule', () => {
  it('is computed at load, then 120 ms after the last change', () => {
    expect(state().diagnostics).not.toBeNull();
    const first = state().diagnostics;
    docOps.update((d: any) => {
      d.edges = 7;
    }, 'json');
    vi.advanceTimersByTime(100);
    docOps.update(setTitle('again'), 'json');
    vi.advanceTimersByTime(119);
    expect(state().diagnostics).toBe(first);
    vi.advanceTimersByTime(1);
    expect(state().diagnostics).not.toBe(first);
    expect(state().diagnostics!.issues.some((p) => p.where === 'edges')).toBe(true);
  });

  it('is cancelled by unload', () => {
    docOps.update(setTitle('a'), 'x');
    docOps.unload();
    vi.advanceTimersByTime(500);
    expect(state().diagnostics).toBeNull();
  });
});

describe('view requests', () => {
  it('reveal shows the map with that node or edge alone selected and a focus request', () => {
    docOps.setTab('json');
    docOps.select({ nodes: ['sm1', 'q1'] });
    docOps.reveal({ edge: 0 });
    expect(state().tab).toBe('canvas');
    expect(state().selection).toEqual({ nodes: [], edge: 0 });
    expect(state().focus).toEqual({ edge: 0, at: Date.now() });
    docOps.reveal({ node: 'q1' });
    expect(state().selection).toEqual({ nodes: ['q1'], edge: null });
  });

  it('keeps the stage tab across load and unload', () => {
    docOps.setTab('preview');
    docOps.load(course(), { docId: 'd3' });
    expect(state().tab).toBe('preview');
    docOps.unload();
    expect(state().tab).toBe('preview');
    docOps.setTab('canvas');
  });

  it('serialises in the document style, and to nothing without a course', () => {
    docOps.load({ nodes: [] }, { docId: 'd4', style: { indent: '\t', trailingNewline: false, ascii: false } });
    expect(docOps.serialized()).toBe('{\n\t"nodes": []\n}');
    docOps.unload();
    expect(docOps.serialized()).toBe('');
  });
});

describe('the edit path', () => {
  it('returns what a course operation returns and records one step', async () => {
    const { addNode, insertEdge } = await import('../../course/operations');
    const id = docOps.apply((d) => addNode(d, 'quiz', ['pt']), 'insert:quiz');
    expect(id).toBe('q2');
    const index = docOps.apply((d) => insertEdge(d, 'sm1', id as string), 'connect');
    expect(index).toBe(0);
    expect((state().course as any).edges[0]).toMatchObject({ from: 'sm1', to: 'q2' });
    expect(state().past).toHaveLength(2);
  });

  it('leaves course and history untouched when the operation throws', () => {
    const before = state().course as any;
    expect(() =>
      docOps.apply(() => {
        throw new Error('no');
      }, 'x'),
    ).toThrow('no');
    expect(state().course).toBe(before);
    expect(state().past).toHaveLength(0);
  });

  it('gives undefined with no course open', () => {
    docOps.unload();
    expect(docOps.apply(() => 1, 'x')).toBeUndefined();
  });
});
