// Editing operations on a course's structure: nodes, edges, renaming with the
// reference rewrite, copies; they change the course in place (a plain object or an
// immer draft) and keep ids, conditions, `from` and placeholders consistent.

import { produce, type Draft } from 'immer';
import { allocateNodeId } from './ids';
import {
  asArray,
  courseNodes,
  isJudgementType,
  isNodeType,
  isObject,
  member,
  nodeId,
  nodeSection,
  type NodeType,
} from './model';
import { defaultEdgeCondition, textForm } from './progress';
import { nodeTemplate } from './templates';
import { deepCopy } from './translations';

export {
  addLanguage,
  removeLanguage,
  renameLanguage,
  makeSourceLanguage,
  reconcileLanguages,
  translationCoverage,
  textInventory,
  nodesTextInventory,
  deepCopy,
  type TextEntry,
  type Coverage,
} from './translations';

type Obj = Record<string, unknown>;

/** Apply an in-place operation to a copy of a course: the new course (sharing untouched parts) and the result. */
export function applyOperation<C, R>(course: C, operation: (draft: Draft<C>) => R): { course: C; result: R } {
  let result!: R;
  const next = produce(course, (draft: Draft<C>) => {
    result = operation(draft);
  });
  return { course: next, result };
}

/** The member list of the course, created when absent; undefined when the member holds something else. */
function listOf(course: unknown, name: 'nodes' | 'edges'): unknown[] | undefined {
  if (!isObject(course)) return undefined;
  const v = course[name];
  if (Array.isArray(v)) return v;
  if (v === undefined) {
    course[name] = [];
    return course[name] as unknown[];
  }
  return undefined;
}

function idsInUse(course: unknown): string[] {
  const ids: string[] = [];
  for (const n of courseNodes(course)) {
    const id = nodeId(n);
    if (id !== undefined) ids.push(id);
  }
  return ids;
}

const noCondition = (edge: unknown): boolean => {
  const when = member(edge, 'when');
  return when === undefined || when === null;
};

// ---------------------------------------------------------------------------
// Nodes and edges.

/** Append a new node of the type (template with the course languages); its id, or the empty text when refused. */
export function addNode(course: unknown, type: NodeType | string, languages: readonly string[], section?: number): string {
  if (!isNodeType(type)) return '';
  const nodes = listOf(course, 'nodes');
  if (!nodes) return '';
  const id = allocateNodeId(type, idsInUse(course));
  const node = nodeTemplate(type, id, languages, section ?? 1);
  if (!node) return '';
  nodes.push(node);
  return id;
}

/**
 * Draw an edge. Before the node's first fallback it goes in with the default
 * condition of the source, so the fallback stays last; otherwise it is appended
 * without condition. The index of the new edge, or −1 when refused.
 */
export function insertEdge(course: unknown, from: string, to: string): number {
  const edges = listOf(course, 'edges');
  if (!edges) return -1;
  const at = edges.findIndex((e) => member(e, 'from') === from && noCondition(e));
  if (at < 0) {
    edges.push({ from, to });
    return edges.length - 1;
  }
  const when = defaultEdgeCondition(course, from);
  edges.splice(at, 0, when ? { from, to, when } : { from, to });
  return at;
}

/** Move one of a node's outgoing edges among its siblings; the slots in `edges` stay where they are. */
export function moveEdge(course: unknown, from: string, oldPosition: number, newPosition: number): void {
  const edges = member(course, 'edges');
  if (!Array.isArray(edges)) return;
  const slots: number[] = [];
  edges.forEach((e, i) => member(e, 'from') === from && slots.push(i));
  const n = slots.length;
  const valid = (p: number): boolean => Number.isInteger(p) && p >= 0 && p < n;
  if (!valid(oldPosition) || !valid(newPosition) || oldPosition === newPosition) return;
  const list = slots.map((i) => edges[i]);
  const [moved] = list.splice(oldPosition, 1);
  list.splice(newPosition, 0, moved);
  slots.forEach((slotIndex, k) => {
    edges[slotIndex] = list[k];
  });
}

/** Remove the edges at the given indexes; the rest keep their order. */
export function deleteEdges(course: unknown, indexes: Iterable<number>): void {
  const edges = member(course, 'edges');
  if (!Array.isArray(edges)) return;
  const doomed = [...new Set(indexes)].filter((i) => Number.isInteger(i) && i >= 0 && i < edges.length);
  doomed.sort((a, b) => b - a);
  for (const i of doomed) edges.splice(i, 1);
}

/**
 * Remove the nodes and every edge touching them. When the start goes, the first
 * remaining node that is not a judgement node becomes the start (unchanged when none).
 */
export function deleteNodes(course: unknown, ids: Iterable<string>): void {
  if (!isObject(course)) return;
  const doomed = new Set<unknown>(ids);
  const nodes = course.nodes;
  if (Array.isArray(nodes)) {
    for (let i = nodes.length - 1; i >= 0; i--) if (doomed.has(nodeId(nodes[i]))) nodes.splice(i, 1);
  }
  const edges = course.edges;
  if (Array.isArray(edges)) {
    for (let i = edges.length - 1; i >= 0; i--) {
      if (doomed.has(member(edges[i], 'from')) || doomed.has(member(edges[i], 'to'))) edges.splice(i, 1);
    }
  }
  const info = course.info;
  if (isObject(info) && typeof info.start === 'string' && doomed.has(info.start)) {
    for (const n of courseNodes(course)) {
      const id = nodeId(n);
      if (id !== undefined && !isJudgementType(member(n, 'type'))) {
        info.start = id;
        break;
      }
    }
  }
}

/** Rename a node and every reference to it. False (nothing changed) for the same id, a taken id or an unknown old id. */
export function renameNode(course: unknown, oldId: string, newId: string): boolean {
  if (typeof newId !== 'string' || newId === '' || newId === oldId) return false;
  const nodes = courseNodes(course);
  if (nodes.some((n) => nodeId(n) === newId)) return false;
  const node = nodes.find((n) => nodeId(n) === oldId);
  if (!isObject(node)) return false;
  node.id = newId;
  const info = member(course, 'info');
  if (isObject(info) && info.start === oldId) info.start = newId;
  const edges = asArray(member(course, 'edges'));
  for (const e of edges) {
    if (!isObject(e)) continue;
    if (e.from === oldId) e.from = newId;
    if (e.to === oldId) e.to = newId;
  }
  rewriteReferences(nodes, edges, new Map([[oldId, newId]]));
  return true;
}

// ---------------------------------------------------------------------------
// Reference rewrite.

const REFERENCE_PLACEHOLDER = /(\{\{\s*STORAGE:\s*)([a-z]+[0-9]+)(\.[a-z0-9-]+\s*\}\})/g;

/** Replace the node ids of `{{STORAGE: id.name}}` placeholders that the map names, keeping the rest as written. */
export function rewritePlaceholders(text: string, map: ReadonlyMap<string, string>): string {
  return text.replace(REFERENCE_PLACEHOLDER, (all, head: string, id: string, tail: string) => {
    const to = map.get(id);
    return to === undefined ? all : head + to + tail;
  });
}

function rewriteCondition(condition: unknown, map: ReadonlyMap<string, string>): void {
  if (!isObject(condition)) return;
  if (Array.isArray(condition.and)) {
    for (const c of condition.and) rewriteCondition(c, map);
    return;
  }
  if (Array.isArray(condition.or)) {
    for (const c of condition.or) rewriteCondition(c, map);
    return;
  }
  const key = condition.key;
  if (typeof key !== 'string') return;
  const dot = key.indexOf('.');
  if (dot <= 0) return;
  const to = map.get(key.slice(0, dot));
  if (to !== undefined) condition.key = to + key.slice(dot);
}

function rewriteContent(content: unknown, map: ReadonlyMap<string, string>): void {
  if (!isObject(content)) return;
  if (typeof content.from === 'string') {
    const to = map.get(content.from);
    if (to !== undefined) content.from = to;
  }
  if (Array.isArray(content.prompt)) {
    for (const entry of content.prompt) {
      if (!isObject(entry)) continue;
      if (typeof entry.text === 'string') entry.text = rewritePlaceholders(entry.text, map);
      else if (entry.text === undefined) entry.text = '';
    }
  }
  const state = content.state;
  if (isObject(state)) {
    for (const name of Object.keys(state)) {
      const v = state[name];
      if (typeof v === 'string') state[name] = rewritePlaceholders(v, map);
      else if (Array.isArray(v)) v.forEach((e, i) => (v[i] = rewritePlaceholders(typeof e === 'string' ? e : textForm(e), map)));
      else state[name] = textForm(v);
    }
  }
  for (const q of asArray(content.items)) {
    if (isObject(q) && typeof q.instructions === 'string') q.instructions = rewritePlaceholders(q.instructions, map);
  }
}

/**
 * Point references at new ids: conditions of the edges, and in the nodes' content
 * `from` and the placeholders of prompts, judgement states and question instructions.
 * Ids the map does not name stay as they are.
 */
export function rewriteReferences(
  nodes: readonly unknown[],
  edges: readonly unknown[],
  map: ReadonlyMap<string, string>,
): void {
  if (map.size === 0) return;
  for (const e of edges) rewriteCondition(member(e, 'when'), map);
  for (const n of nodes) rewriteContent(member(n, 'content'), map);
}

// ---------------------------------------------------------------------------
// Copies.

/**
 * Insert copies of nodes (paste, duplicate) with new ids, unknown sections dropped,
 * the given edges among copied nodes copied along, and references to copied nodes
 * following the copies. The map old id → new id.
 */
export function insertCopies(course: unknown, nodes: readonly unknown[], edges: readonly unknown[]): Map<string, string> {
  const map = new Map<string, string>();
  const list = listOf(course, 'nodes');
  if (!list) return map;
  const known = new Set<unknown>([1]);
  for (const s of asArray(member(member(course, 'info'), 'sections'))) known.add(member(s, 'number'));
  for (const n of list) known.add(nodeSection(n));
  // Edges are chosen before any copy is appended: the given list may be the course's own.
  const givenEdges = edges.slice();
  const copies: Obj[] = [];
  for (const n of nodes) {
    const type = member(n, 'type');
    if (!isObject(n) || !isNodeType(type)) continue;
    const copy = deepCopy(n) as Obj;
    const newId = allocateNodeId(type, idsInUse(course));
    const oldId = copy.id;
    if ('section' in copy && !known.has(copy.section)) delete copy.section;
    if ('id' in copy) copy.id = newId;
    else Object.assign(copy, { id: newId });
    if (typeof oldId === 'string' && !map.has(oldId)) map.set(oldId, newId);
    list.push(copy);
    copies.push(copy);
  }
  const kept: Obj[] = [];
  for (const e of givenEdges) {
    const from = member(e, 'from');
    const to = member(e, 'to');
    if (typeof from !== 'string' || typeof to !== 'string') continue;
    const newFrom = map.get(from);
    const newTo = map.get(to);
    if (newFrom === undefined || newTo === undefined) continue;
    const copy = deepCopy(e) as Obj;
    copy.from = newFrom;
    copy.to = newTo;
    kept.push(copy);
  }
  rewriteReferences(copies, kept, map);
  if (kept.length > 0) {
    const edgeList = listOf(course, 'edges');
    if (edgeList) edgeList.push(...kept);
  }
  return map;
}

/** Duplicate the nodes with the given ids, in that order, with the edges among them. */
export function duplicateNodes(course: unknown, ids: readonly string[]): Map<string, string> {
  const nodes = courseNodes(course);
  const chosen: unknown[] = [];
  for (const id of ids) {
    const n = nodes.find((x) => nodeId(x) === id);
    if (n !== undefined) chosen.push(n);
  }
  return insertCopies(course, chosen, asArray(member(course, 'edges')));
}
