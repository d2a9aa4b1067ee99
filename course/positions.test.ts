// Positions written by the editor: rounding, placement of the field, and identity
// of nodes and courses that do not change.

import { needsAutoLayout, roundCoordinate, setNodePositions, withNodePosition } from './positions';

describe('roundCoordinate', () => {
  it.each([
    [2.5, 3],
    [-2.5, -2],
    [-0.4, 0],
    [1.4999, 1],
    [-7.5000001, -8],
    [10, 10],
  ])('rounds %d to %d, halves toward positive infinity', (v, r) => {
    expect(Object.is(roundCoordinate(v), r)).toBe(true);
  });
});

describe('withNodePosition', () => {
  const node = { id: 'q1', type: 'quiz', title: [], content: {} };

  it('inserts a new position just before the title', () => {
    const moved = withNodePosition(node, { x: 10.5, y: -3.5 });
    expect(Object.keys(moved)).toEqual(['id', 'type', 'position', 'title', 'content']);
    expect(moved).toMatchObject({ position: { x: 11, y: -3 } });
    expect(node).not.toHaveProperty('position');
  });

  it('appends the position to a node without title', () => {
    const moved = withNodePosition({ id: 'b1', content: {} }, { x: 1, y: 2 });
    expect(Object.keys(moved)).toEqual(['id', 'content', 'position']);
  });

  it('replaces an existing position where it stands', () => {
    const placed = { id: 'q1', position: { x: 0, y: 0, extra: true }, type: 'quiz', title: [] };
    const moved = withNodePosition(placed, { x: 4.2, y: 5 });
    expect(Object.keys(moved)).toEqual(['id', 'position', 'type', 'title']);
    expect(moved.position).toEqual({ x: 4, y: 5 });
  });

  it('returns the same node when the rounded point is already stored, or the point is unusable', () => {
    const placed = { id: 'q1', position: { x: 4, y: 5 }, title: [] };
    expect(withNodePosition(placed, { x: 4.4, y: 4.5 })).toBe(placed);
    expect(withNodePosition(placed, { x: NaN, y: 1 })).toBe(placed);
    expect(withNodePosition(placed, { x: Infinity, y: 1 })).toBe(placed);
    expect(withNodePosition(placed, { x: '1', y: 1 } as never)).toBe(placed);
    expect(withNodePosition('not a node', { x: 1, y: 1 })).toBe('not a node');
  });

  it('replaces a stored position that is not a point', () => {
    expect(withNodePosition({ id: 'q1', position: 'here', title: [] }, { x: 1, y: 1 }).position).toEqual({ x: 1, y: 1 });
  });
});

describe('setNodePositions', () => {
  const course = () => ({
    info: {},
    nodes: [
      { id: 'sm1', position: { x: 0, y: 0 }, title: [] },
      { id: 'q1', title: [] },
      'junk',
      { id: 'q1', title: [] },
    ],
    edges: [],
  });

  it('moves the named nodes and shares the others', () => {
    const c = course();
    const next = setNodePositions(c, new Map([['q1', { x: 7.5, y: 8 }]]));
    expect(next).not.toBe(c);
    expect(next.nodes[0]).toBe(c.nodes[0]);
    expect(next.nodes[1]).toEqual({ id: 'q1', position: { x: 8, y: 8 }, title: [] });
    // Only the first node holding an id takes its position.
    expect(next.nodes[3]).toBe(c.nodes[3]);
    expect(next.nodes[2]).toBe('junk');
    expect(next.edges).toBe(c.edges);
  });

  it('returns the same course when nothing moves', () => {
    const c = course();
    expect(setNodePositions(c, { sm1: { x: 0.2, y: -0.4 }, zz9: { x: 1, y: 1 } })).toBe(c);
    expect(setNodePositions({ nodes: 3 }, { sm1: { x: 1, y: 1 } })).toEqual({ nodes: 3 });
  });

  it('ignores inherited names in a plain record', () => {
    const c = { nodes: [{ id: 'toString', title: [] }] };
    expect(setNodePositions(c, {})).toBe(c);
  });
});

describe('needsAutoLayout', () => {
  const placed = (id: unknown, position: unknown) => ({ id, position, title: [] });
  it.each<[string, unknown, boolean]>([
    ['every node placed', { nodes: [placed('sm1', { x: 0, y: 0 }), placed('q1', { x: -5.5, y: 3 })] }, false],
    ['one node without position', { nodes: [placed('sm1', { x: 0, y: 0 }), { id: 'q1' }] }, true],
    ['a position missing y', { nodes: [placed('sm1', { x: 0 })] }, true],
    ['a coordinate that is text', { nodes: [placed('sm1', { x: '0', y: 0 })] }, true],
    ['a node without a text id', { nodes: [placed(7, { x: 0, y: 0 })] }, true],
    ['a node that is not an object', { nodes: [placed('sm1', { x: 0, y: 0 }), null] }, true],
    ['no nodes', { nodes: [] }, false],
    ['nodes that are not a list', { nodes: 5 }, false],
  ])('%s', (_name, course, expected) => {
    expect(needsAutoLayout(course)).toBe(expected);
  });
});
