// Node positions as the editor writes them: whole numbers, inserted just before the
// node's title, and untouched when nothing changes so unchanged nodes keep their identity.

import { isObject } from './model';

export interface Point {
  x: number;
  y: number;
}

/** Rounds to a whole number, halves toward positive infinity; never gives -0. */
export function roundCoordinate(v: number): number {
  return Math.round(v) + 0;
}

/**
 * The node with its position set to the rounded point. The same node object comes back
 * when the rounded point equals the stored one, when the node is not an object, or when
 * the point is not finite. A node without `position` gets it just before `title` (at the
 * end without `title`); an existing `position` is replaced where it stands.
 */
export function withNodePosition<N>(node: N, point: Point): N {
  if (!isObject(node) || !isObject(point)) return node;
  const { x, y } = point;
  if (typeof x !== 'number' || typeof y !== 'number' || !Number.isFinite(x) || !Number.isFinite(y)) return node;
  const position = { x: roundCoordinate(x), y: roundCoordinate(y) };
  const stored = node.position;
  if (isObject(stored) && stored.x === position.x && stored.y === position.y) return node;
  if (Object.prototype.hasOwnProperty.call(node, 'position')) return { ...node, position } as N;
  if (!Object.prototype.hasOwnProperty.call(node, 'title')) return { ...node, position } as N;
  const out: Record<string, unknown> = {};
  for (const key of Object.keys(node)) {
    if (key === 'title') out.position = position;
    out[key] = node[key];
  }
  return out as N;
}

/**
 * The course with the given nodes moved (by id; the first node holding an id takes it).
 * The same course object comes back when no node changes; otherwise untouched nodes are
 * shared with the old course.
 */
export function setNodePositions<C>(course: C, positions: ReadonlyMap<string, Point> | Readonly<Record<string, Point>>): C {
  if (!isObject(course) || !Array.isArray(course.nodes)) return course;
  const lookup =
    positions instanceof Map
      ? (id: string) => positions.get(id)
      : (id: string) =>
          Object.prototype.hasOwnProperty.call(positions, id) ? (positions as Record<string, Point>)[id] : undefined;
  const seen = new Set<string>();
  let changed = false;
  const nodes = course.nodes.map((node: unknown) => {
    if (!isObject(node) || typeof node.id !== 'string' || seen.has(node.id)) return node;
    seen.add(node.id);
    const point = lookup(node.id);
    if (!point) return node;
    const moved = withNodePosition(node, point);
    if (moved !== node) changed = true;
    return moved;
  });
  return changed ? ({ ...course, nodes } as C) : course;
}

/**
 * Whether a course that was just opened asks for an automatic layout: unless every node
 * has a text `id` and a `position` with numeric `x` and `y`.
 */
export function needsAutoLayout(course: unknown): boolean {
  const nodes = isObject(course) ? course.nodes : undefined;
  if (!Array.isArray(nodes)) return false;
  return !nodes.every(
    (n) =>
      isObject(n) &&
      typeof n.id === 'string' &&
      isObject(n.position) &&
      typeof n.position.x === 'number' &&
      typeof n.position.y === 'number',
  );
}
