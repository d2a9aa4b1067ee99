// Where new nodes go: next to the selection when inserted, and, when pasted, near
// their originals or in the middle of the visible canvas, never exactly on top of
// an existing node.
import { asArray, isObject, member } from '../../course/model';
import { storedPosition, validNodes, type Point } from './items';
import { defaultSize } from './visuals';

export const INSERT_STEP = 280;
export const SAME_DOC_OFFSET = 60;
export const OVERLAP_STEP = 40;
export const OVERLAP_TRIES = 50;
export const DUPLICATE_OFFSET = 40;

/** The largest x among positioned nodes, never below 0. */
export function rightmostX(course: unknown): number {
  let max = 0;
  for (const n of validNodes(course)) {
    const p = storedPosition(n);
    if (p && p.x > max) max = p.x;
  }
  return max;
}

/** Where an inserted node goes: right of the first selected node, else right of the whole graph. */
export function insertAnchor(course: unknown, selected: readonly string[]): Point {
  const first = selected[0];
  if (first !== undefined) {
    const node = validNodes(course).find((n) => n.id === first);
    const p = node ? storedPosition(node) : null;
    if (p) return { x: p.x + INSERT_STEP, y: p.y };
  }
  return { x: rightmostX(course) + INSERT_STEP, y: 80 };
}

export interface PastedCopy {
  /** The id of the pasted node (as on the clipboard). */
  oldId: string;
  /** The id of its copy in the target course. */
  newId: string;
  /** The pasted node itself. */
  node: unknown;
}

export interface PlacementInput {
  copies: readonly PastedCopy[];
  /** The target course before the paste. */
  target: unknown;
  /** Whether the copy came from the target document itself (marker `from` = its docId). */
  sameDocument: boolean;
  /** The centre of the visible canvas in graph coordinates, or null without a canvas. */
  visibleCentre: Point | null;
}

/** Positions for pasted copies, by new id, rounded, shifted off any existing node. */
export function pastePlacement({ copies, target, sameDocument, visibleCentre }: PlacementInput): Record<string, Point> {
  const existing = new Map<string, Point>();
  for (const n of validNodes(target)) {
    const p = storedPosition(n);
    if (p) existing.set(n.id as string, p);
  }
  let starts: Point[];
  let offset: Point;
  if (sameDocument) {
    starts = copies.map((c) => existing.get(c.oldId) ?? storedPosition(c.node) ?? { x: 0, y: 0 });
    offset = { x: SAME_DOC_OFFSET, y: SAME_DOC_OFFSET };
  } else {
    starts = copies.map((c, k) => storedPosition(c.node) ?? { x: (k % 4) * 260, y: Math.floor(k / 4) * 160 });
    let x0 = Infinity;
    let y0 = Infinity;
    let x1 = -Infinity;
    let y1 = -Infinity;
    copies.forEach((c, k) => {
      const size = defaultSize(member(c.node, 'type'));
      const s = starts[k];
      x0 = Math.min(x0, s.x);
      y0 = Math.min(y0, s.y);
      x1 = Math.max(x1, s.x + size.width);
      y1 = Math.max(y1, s.y + size.height);
    });
    const width = x1 - x0;
    const height = y1 - y0;
    const centre = visibleCentre ?? { x: rightmostX(target) + INSERT_STEP + width / 2, y: 80 + height / 2 };
    offset = { x: centre.x - (x0 + width / 2), y: centre.y - (y0 + height / 2) };
  }
  const taken = new Set<string>();
  for (const p of existing.values()) taken.add(`${Math.round(p.x)},${Math.round(p.y)}`);
  const place = (o: Point) => starts.map((s) => ({ x: Math.round(s.x + o.x) + 0, y: Math.round(s.y + o.y) + 0 }));
  let placed = place(offset);
  for (let i = 0; i < OVERLAP_TRIES && placed.some((p) => taken.has(`${p.x},${p.y}`)); i++) {
    offset = { x: offset.x + OVERLAP_STEP, y: offset.y + OVERLAP_STEP };
    placed = place(offset);
  }
  const out: Record<string, Point> = {};
  copies.forEach((c, k) => {
    out[c.newId] = placed[k];
  });
  return out;
}

/** Positions of duplicated nodes: each copy of a positioned node 40/40 from its original. */
export function duplicatePlacement(course: unknown, map: ReadonlyMap<string, string>): Record<string, Point> {
  const out: Record<string, Point> = {};
  for (const n of asArray(member(course, 'nodes'))) {
    if (!isObject(n) || typeof n.id !== 'string') continue;
    const copy = map.get(n.id);
    const p = storedPosition(n);
    if (copy !== undefined && p && !(copy in out)) out[copy] = { x: p.x + DUPLICATE_OFFSET, y: p.y + DUPLICATE_OFFSET };
  }
  return out;
}
