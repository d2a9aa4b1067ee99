// Course → canvas items: node cards and diamonds, flow edges, `from` links and
// section frames. Plain data shaped for the graph canvas; an item that did not
// change keeps its object from the previous build, so only what changed redraws.
import { conditionText } from '../../course/conditions';
import { asArray, courseEdges, courseNodes, isObject, member, nodeSection, pickText } from '../../course/model';
import type { Problem } from '../../checker/problem';
import type { Selection } from '../session/documentStore';
import type { Trail } from '../session/trail';
import { CARD_SIZE, DIAMOND_SIZE, defaultSize, isDiamondType, sectionColor } from './visuals';

export interface Point {
  x: number;
  y: number;
}

export interface Size {
  width: number;
  height: number;
}

export type TrailMark = 'current' | 'visited' | null;

export interface NodeData {
  [key: string]: unknown;
  id: string;
  nodeType: string;
  title: string;
  start: boolean;
  problems: readonly Problem[] | null;
  trail: TrailMark;
  forced: boolean;
}

export interface NodeItem {
  id: string;
  type: 'card' | 'diamond';
  position: Point;
  data: NodeData;
  selected: boolean;
  measured?: { width?: number; height?: number };
  dragging?: boolean;
  /** Whether the position came from the course (false: grid slot or kept from before). */
  placed: boolean;
  zIndex?: number;
  /** Until measured: the default size and where its handles would be (see `unmeasured`). */
  initialWidth?: number;
  initialHeight?: number;
  handles?: readonly HandleHint[];
}

export interface HandleHint {
  type: 'source' | 'target';
  position: 'left' | 'right';
  x: number;
  y: number;
  width: number;
  height: number;
}

// Handles are 10 px squares centred on the node's sides; a card's side handles sit
// inside its 1 px border, below its 4 px top border (as drawn, see canvas.css).
const HANDLE = 10;

function hintsFor(size: Size, inset: number, top: number, bottom: number) {
  const y = top + (size.height - top - bottom) / 2 - HANDLE / 2;
  const handle = (type: 'source' | 'target', position: 'left' | 'right', x: number) =>
    Object.freeze({ type, position, x, y, width: HANDLE, height: HANDLE });
  return Object.freeze({
    initialWidth: size.width,
    initialHeight: size.height,
    handles: Object.freeze([handle('target', 'left', inset - HANDLE / 2), handle('source', 'right', size.width - inset - HANDLE / 2)]),
  });
}

const CARD_HINTS = hintsFor(CARD_SIZE, 1, 4, 1);
const DIAMOND_HINTS = hintsFor(DIAMOND_SIZE, 0, 0, 0);

/**
 * What the canvas is told of a node it has not measured yet: its default size and its
 * handles. With them it knows where the node is and where its edges end without
 * drawing it, so it draws only the nodes in view, not every node once to measure it.
 * Dropped once the node is measured (`withoutHints`), so the measured handles count.
 */
export function unmeasured(kind: 'card' | 'diamond') {
  return kind === 'diamond' ? DIAMOND_HINTS : CARD_HINTS;
}

/** The items with the hints of the ones now measured dropped; the same list when none changed. */
export function withoutHints(items: readonly NodeItem[]): NodeItem[] {
  let out: NodeItem[] | null = null;
  items.forEach((item, i) => {
    if (!item.handles || !item.measured?.width || !item.measured?.height) return;
    const { initialWidth: _w, initialHeight: _h, handles: _hs, ...rest } = item;
    (out ??= [...items])[i] = rest;
  });
  return out ?? (items as NodeItem[]);
}

export interface FlowData {
  [key: string]: unknown;
  index: number;
  order: number;
  siblings: number;
  label: string;
  fallback: boolean;
  issues: readonly Problem[] | null;
  taken: boolean;
  reason: string | null;
}

export interface EdgeItem {
  id: string;
  type: 'flow' | 'from';
  source: string;
  target: string;
  selected: boolean;
  data?: FlowData;
  selectable?: boolean;
  focusable?: boolean;
}

export interface FrameData {
  [key: string]: unknown;
  number: number;
  /** The declared section's title in the canvas language, or null when the section is not declared. */
  title: string | null;
  color: string;
  width: number;
  height: number;
}

export interface FrameItem {
  id: string;
  type: 'section';
  position: Point;
  data: FrameData;
  selectable: false;
  focusable: false;
  draggable: true;
  dragHandle: string;
  zIndex: number;
  /** Fixed size, so the canvas knows a frame's extent before measuring it (visibility culling). */
  width: number;
  height: number;
  style: { width: number; height: number };
}

export interface Diagnosed {
  byNode: Record<string, Problem[]>;
  byEdge: Record<number, Problem[]>;
}

export interface BuildInput {
  course: unknown;
  lang: string;
  diagnostics: Diagnosed | null;
  selection: Selection;
  trail: Trail | null;
}

export const GRID = { columns: 6, dx: 260, dy: 160 } as const;

/** The grid slot of the i-th valid node, for nodes that have no position yet. */
export function gridSlot(i: number): Point {
  return { x: (i % GRID.columns) * GRID.dx, y: Math.floor(i / GRID.columns) * GRID.dy };
}

/** The node's stored position when it holds two finite numbers. */
export function storedPosition(node: unknown): Point | null {
  const p = member(node, 'position');
  if (!isObject(p)) return null;
  const { x, y } = p;
  return typeof x === 'number' && typeof y === 'number' && Number.isFinite(x) && Number.isFinite(y) ? { x, y } : null;
}

// Courses in the store are frozen, so what is read from a frozen part can be kept
// for as long as that part lives: a title keystroke then costs one node, not all.
// The node list is kept for the latest list only, so the undo history holds none.
let validCache: { list: unknown[]; nodes: Record<string, unknown>[] } | null = null;
const textCache = new WeakMap<object, string>();

/** The nodes that can be drawn: objects with a text id, the first of each id. */
export function validNodes(course: unknown): Record<string, unknown>[] {
  const list = member(course, 'nodes');
  const frozen = Array.isArray(list) && Object.isFrozen(list);
  if (frozen && validCache?.list === list) return validCache.nodes;
  const seen = new Set<string>();
  const out: Record<string, unknown>[] = [];
  for (const n of courseNodes(course)) {
    if (!isObject(n) || typeof n.id !== 'string' || seen.has(n.id)) continue;
    seen.add(n.id);
    out.push(n);
  }
  if (frozen) validCache = { list, nodes: out };
  return out;
}

/** The one-line text of an edge condition, kept per frozen condition. */
function labelOf(when: unknown): string {
  if (!isObject(when) || !Object.isFrozen(when)) return conditionText(when);
  let text = textCache.get(when);
  if (text === undefined) textCache.set(when, (text = conditionText(when)));
  return text;
}

function sameProblems(a: readonly Problem[] | null, b: readonly Problem[] | null): boolean {
  if (a === b) return true;
  if (!a || !b || a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) {
    const p = a[i];
    const q = b[i];
    if (p.level !== q.level || p.code !== q.code || p.message !== q.message || p.where !== q.where) return false;
  }
  return true;
}

function shallowSame(a: Record<string, unknown>, b: Record<string, unknown>): boolean {
  for (const key of Object.keys(a)) {
    const x = a[key];
    const y = b[key];
    if (x === y) continue;
    if (key === 'problems' || key === 'issues') {
      if (!sameProblems(x as Problem[] | null, y as Problem[] | null)) return false;
      continue;
    }
    return false;
  }
  return true;
}

/** `next` unless it holds exactly the items of `prev`, in order: then `prev`, so nothing downstream redraws. */
function keepIfSame<T>(prev: readonly T[], next: T[]): T[] {
  if (prev.length !== next.length) return next;
  for (let i = 0; i < next.length; i++) if (next[i] !== prev[i]) return next;
  return prev as T[];
}

function samePoint(a: Point, b: Point): boolean {
  return a.x === b.x && a.y === b.y;
}

/** The node items of a course; `prev` is the previous build (working copy), whose unchanged items are reused. */
export function buildNodeItems(input: BuildInput, prev: readonly NodeItem[] = []): NodeItem[] {
  const { course, lang, diagnostics, selection, trail } = input;
  const before = new Map<string, NodeItem>();
  for (const item of prev) before.set(item.id, item);
  const start = member(member(course, 'info'), 'start');
  const selected = new Set(selection.nodes);
  const visited = new Set(trail?.history ?? []);
  const forced = new Set(trail?.forced ?? []);
  const nodes = validNodes(course);
  const out: NodeItem[] = [];
  nodes.forEach((node, i) => {
    const id = node.id as string;
    const old = before.get(id);
    const type = node.type;
    const rawTitle = pickText(node.title, lang);
    const data: NodeData = {
      id,
      nodeType: typeof type === 'string' ? type : '',
      title: typeof rawTitle === 'string' ? rawTitle : '',
      start: start === id,
      problems: diagnostics?.byNode[id] ?? null,
      trail: trail?.currentId === id ? 'current' : visited.has(id) ? 'visited' : null,
      forced: forced.has(id),
    };
    const stored = storedPosition(node);
    // A node being dragged keeps the position the canvas gave it until the drag ends.
    const position = old?.dragging ? old.position : (stored ?? old?.position ?? gridSlot(i));
    const kind = isDiamondType(type) ? 'diamond' : 'card';
    const isSelected = selected.has(id);
    if (old && old.type === kind && shallowSame(data, old.data)) {
      if (samePoint(position, old.position) && old.selected === isSelected && old.placed === (stored !== null)) {
        out.push(old);
        return;
      }
      out.push({ ...old, position: samePoint(position, old.position) ? old.position : position, selected: isSelected, placed: stored !== null });
      return;
    }
    const item: NodeItem = { id, type: kind, position, data, selected: isSelected, placed: stored !== null };
    if (old?.measured) item.measured = old.measured;
    else Object.assign(item, unmeasured(kind));
    if (old?.dragging) item.dragging = true;
    out.push(item);
  });
  return keepIfSame(prev, out);
}

/** The node items with only their selected state brought up to date (nothing else changed). */
export function reselectNodes(prev: readonly NodeItem[], selection: Selection): NodeItem[] {
  const selected = new Set(selection.nodes);
  return keepIfSame(
    prev,
    prev.map((item) => (item.selected === selected.has(item.id) ? item : { ...item, selected: !item.selected })),
  );
}

/** The edge items with only their selected state brought up to date. */
export function reselectEdges(prev: readonly EdgeItem[], selection: Selection): EdgeItem[] {
  return keepIfSame(
    prev,
    prev.map((item) => {
      const selected = item.type === 'flow' && item.data?.index === selection.edge;
      return item.selected === selected ? item : { ...item, selected };
    }),
  );
}

/** The flow edges (drawable entries of `edges`) and the `from` links of a course. */
export function buildEdgeItems(input: BuildInput, prev: readonly EdgeItem[] = []): EdgeItem[] {
  const { course, diagnostics, selection, trail } = input;
  const before = new Map<string, EdgeItem>();
  for (const item of prev) before.set(item.id, item);
  const nodes = validNodes(course);
  const ids = new Set(nodes.map((n) => n.id as string));
  const edges = courseEdges(course);
  const siblings = new Map<string, number>();
  for (const e of edges) {
    const from = member(e, 'from');
    if (typeof from === 'string') siblings.set(from, (siblings.get(from) ?? 0) + 1);
  }
  const taken = new Map<number, string>();
  for (const step of trail?.steps ?? []) {
    if (step && typeof step.edge === 'number') taken.set(step.edge, typeof step.reason === 'string' ? step.reason : '');
  }
  const drawnOrder = new Map<string, number>();
  const out: EdgeItem[] = [];
  edges.forEach((e, index) => {
    const from = member(e, 'from');
    const to = member(e, 'to');
    if (typeof from !== 'string' || typeof to !== 'string' || !ids.has(from) || !ids.has(to)) return;
    const order = (drawnOrder.get(from) ?? 0) + 1;
    drawnOrder.set(from, order);
    const when = member(e, 'when');
    const fallback = when === undefined || when === null;
    const data: FlowData = {
      index,
      order,
      siblings: siblings.get(from) ?? 1,
      label: fallback ? '' : labelOf(when),
      fallback,
      issues: diagnostics?.byEdge[index] ?? null,
      taken: taken.has(index),
      reason: taken.get(index) ?? null,
    };
    const id = 'e' + index;
    const isSelected = selection.edge === index;
    const old = before.get(id);
    if (old && old.type === 'flow' && old.source === from && old.target === to && old.data && shallowSame(data, old.data)) {
      out.push(old.selected === isSelected ? old : { ...old, selected: isSelected });
      return;
    }
    out.push({ id, type: 'flow', source: from, target: to, selected: isSelected, data });
  });
  for (const node of nodes) {
    const judged = member(member(node, 'content'), 'from');
    if (typeof judged !== 'string' || !ids.has(judged)) continue;
    const id = 'from-' + (node.id as string);
    const old = before.get(id);
    if (old && old.source === judged && old.target === node.id) {
      out.push(old);
      continue;
    }
    out.push({ id, type: 'from', source: judged, target: node.id as string, selected: false, selectable: false, focusable: false });
  }
  return keepIfSame(prev, out);
}

/** One select change of the canvas: an item the author picked or let go. */
export interface PickChange {
  kind: 'node' | 'edge';
  id: string;
  selected: boolean;
}

/** The flow edge index behind an edge item id ("e" + index); null for links and anything else. */
export function edgeIndexOf(id: string): number | null {
  const m = /^e(\d+)$/.exec(id);
  return m ? Number(m[1]) : null;
}

/**
 * The selection after the author's select changes, applied to what the canvas showed
 * selected. Nodes keep their order and new ones follow; any selected node clears the edge.
 */
export function selectionAfter(shown: Selection, picks: readonly PickChange[]): Selection {
  const nodes = [...shown.nodes];
  let edge = shown.edge;
  for (const pick of picks) {
    if (pick.kind === 'node') {
      const at = nodes.indexOf(pick.id);
      if (pick.selected && at < 0) nodes.push(pick.id);
      else if (!pick.selected && at >= 0) nodes.splice(at, 1);
      continue;
    }
    const index = edgeIndexOf(pick.id);
    if (index === null) continue;
    if (pick.selected) edge = index;
    else if (edge === index) edge = null;
  }
  return nodes.length > 0 ? { nodes, edge: null } : { nodes, edge };
}

/** The drawn size of an item: measured when known, else the default size of its type. */
export function itemSize(item: Pick<NodeItem, 'measured' | 'data'>): Size {
  const fallback = defaultSize(item.data.nodeType);
  const w = item.measured?.width;
  const h = item.measured?.height;
  return {
    width: typeof w === 'number' && w > 0 ? w : fallback.width,
    height: typeof h === 'number' && h > 0 ? h : fallback.height,
  };
}

export const FRAME_PAD = 28;
export const FRAME_TOP_EXTRA = 18;

interface DeclaredSection {
  number: number;
  title: unknown;
}

function declaredSections(course: unknown): DeclaredSection[] {
  const out: DeclaredSection[] = [];
  for (const s of asArray(member(member(course, 'info'), 'sections'))) {
    const n = member(s, 'number');
    if (typeof n === 'number') out.push({ number: n, title: member(s, 'title') });
  }
  return out;
}

/** The section number of each valid node. */
export function sectionsOf(course: unknown): Map<string, number> {
  const out = new Map<string, number>();
  for (const n of validNodes(course)) out.set(n.id as string, nodeSection(n));
  return out;
}

/**
 * The section frames around the node items (at their working positions), behind
 * every node. None when fewer than two section numbers are used and no section is declared.
 */
export function buildFrames(course: unknown, lang: string, items: readonly NodeItem[], prev: readonly FrameItem[] = []): FrameItem[] {
  const sectionOf = sectionsOf(course);
  const declared = declaredSections(course);
  const used = new Set<number>();
  for (const item of items) used.add(sectionOf.get(item.id) ?? 1);
  if (used.size < 2 && declared.length === 0) return prev.length === 0 ? (prev as FrameItem[]) : [];
  const boxes = new Map<number, { x0: number; y0: number; x1: number; y1: number }>();
  for (const item of items) {
    const n = sectionOf.get(item.id) ?? 1;
    const { width, height } = itemSize(item);
    const { x, y } = item.position;
    const b = boxes.get(n);
    if (!b) boxes.set(n, { x0: x, y0: y, x1: x + width, y1: y + height });
    else {
      b.x0 = Math.min(b.x0, x);
      b.y0 = Math.min(b.y0, y);
      b.x1 = Math.max(b.x1, x + width);
      b.y1 = Math.max(b.y1, y + height);
    }
  }
  const before = new Map<string, FrameItem>();
  for (const f of prev) before.set(f.id, f);
  const out: FrameItem[] = [];
  for (const n of [...boxes.keys()].sort((a, b) => a - b)) {
    const b = boxes.get(n)!;
    const section = declared.find((s) => s.number === n);
    const title = section ? pickText(section.title, lang) : null;
    const position = { x: b.x0 - FRAME_PAD, y: b.y0 - FRAME_PAD - FRAME_TOP_EXTRA };
    const width = b.x1 - b.x0 + 2 * FRAME_PAD;
    const height = b.y1 - b.y0 + 2 * FRAME_PAD + FRAME_TOP_EXTRA;
    const id = 'section-' + n;
    const old = before.get(id);
    if (
      old &&
      old.position.x === position.x &&
      old.position.y === position.y &&
      old.data.width === width &&
      old.data.height === height &&
      old.data.title === title
    ) {
      out.push(old);
      continue;
    }
    out.push({
      id,
      type: 'section',
      position,
      data: { number: n, title, color: sectionColor(n), width, height },
      selectable: false,
      focusable: false,
      draggable: true,
      dragHandle: '.cv-section-label',
      zIndex: -1,
      width,
      height,
      style: { width, height },
    });
  }
  return keepIfSame(prev, out);
}
