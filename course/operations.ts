// Editing operations on a course's structure: nodes, edges, renaming with the
// reference rewrite, copies; they change the course in place (a plain object or an
// immer draft) and keep ids, conditions, `from` and placeholders consistent.
// On a draft they read a plain snapshot and write back only what changed, so a
// large course is never walked through proxies.

import { produce, type Draft } from 'immer';
import { allocateNodeId } from './ids';
import {
  asArray,
  courseNodes,
  isJudgementType,
  isNodeType,
  isObject,
  isUnconditional,
  member,
  nodeId,
  nodeSection,
  type NodeType,
} from './model';
import { defaultEdgeCondition, textForm } from './progress';
import { nodeTemplate } from './templates';
import { deepCopy, plainOf, withMember } from './translations';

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
  plainOf,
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

/** The member list of a plain course: the list, [] when absent, undefined when it holds something else. */
function listIn(plain: unknown, name: 'nodes' | 'edges'): unknown[] | undefined {
  if (!isObject(plain)) return undefined;
  const v = plain[name];
  if (Array.isArray(v)) return v;
  return v === undefined ? [] : undefined;
}

function idsInUse(nodes: readonly unknown[]): Set<string> {
  const ids = new Set<string>();
  for (const n of nodes) {
    const id = nodeId(n);
    if (id !== undefined) ids.add(id);
  }
  return ids;
}

// ---------------------------------------------------------------------------
// Nodes and edges.

/** Append a new node of the type (template with the course languages); its id, or the empty text when refused. */
export function addNode(course: unknown, type: NodeType | string, languages: readonly string[], section?: number): string {
  if (!isNodeType(type) || !isObject(course)) return '';
  const nodes = listIn(plainOf(course), 'nodes');
  if (!nodes) return '';
  const id = allocateNodeId(type, idsInUse(nodes));
  const node = nodeTemplate(type, id, languages, section ?? 1);
  if (!node) return '';
  course.nodes = [...nodes, node];
  return id;
}

/**
 * Draw an edge. Before the node's first fallback it goes in with the default
 * condition of the source, so the fallback stays last; otherwise it is appended
 * without condition. The index of the new edge, or −1 when refused.
 */
export function insertEdge(course: unknown, from: string, to: string): number {
  if (!isObject(course)) return -1;
  const plain = plainOf(course);
  const edges = listIn(plain, 'edges');
  if (!edges) return -1;
  const at = edges.findIndex((e) => member(e, 'from') === from && isUnconditional(e));
  if (at < 0) {
    course.edges = [...edges, { from, to }];
    return edges.length;
  }
  const when = defaultEdgeCondition(plain, from);
  course.edges = [...edges.slice(0, at), when ? { from, to, when } : { from, to }, ...edges.slice(at)];
  return at;
}

/** Move one of a node's outgoing edges among its siblings; the slots in `edges` stay where they are. */
export function moveEdge(course: unknown, from: string, oldPosition: number, newPosition: number): void {
  if (!isObject(course)) return;
  const edges = member(plainOf(course), 'edges');
  if (!Array.isArray(edges)) return;
  const slots: number[] = [];
  edges.forEach((e, i) => member(e, 'from') === from && slots.push(i));
  const n = slots.length;
  const valid = (p: number): boolean => Number.isInteger(p) && p >= 0 && p < n;
  if (!valid(oldPosition) || !valid(newPosition) || oldPosition === newPosition) return;
  const list = slots.map((i) => edges[i]);
  const [moved] = list.splice(oldPosition, 1);
  list.splice(newPosition, 0, moved);
  const next = edges.slice();
  slots.forEach((slotIndex, k) => {
    next[slotIndex] = list[k];
  });
  course.edges = next;
}

/** Remove the edges at the given indexes; the rest keep their order. */
export function deleteEdges(course: unknown, indexes: Iterable<number>): void {
  if (!isObject(course)) return;
  const edges = member(plainOf(course), 'edges');
  if (!Array.isArray(edges)) return;
  const doomed = new Set(indexes);
  const next = edges.filter((_e, i) => !doomed.has(i));
  if (next.length !== edges.length) course.edges = next;
}

/**
 * Remove the nodes and every edge touching them. When the start goes, the first
 * remaining node that is not a judgement node becomes the start (unchanged when none).
 */
export function deleteNodes(course: unknown, ids: Iterable<string>): void {
  if (!isObject(course)) return;
  const plain = plainOf(course);
  const doomed = new Set<unknown>(ids);
  const nodes = plain.nodes;
  let remaining: unknown[] = [];
  if (Array.isArray(nodes)) {
    remaining = nodes.filter((n) => !doomed.has(nodeId(n)));
    if (remaining.length !== nodes.length) course.nodes = remaining;
  }
  const edges = plain.edges;
  if (Array.isArray(edges)) {
    const kept = edges.filter((e) => !doomed.has(member(e, 'from')) && !doomed.has(member(e, 'to')));
    if (kept.length !== edges.length) course.edges = kept;
  }
  const start = member(plain.info, 'start');
  if (typeof start === 'string' && doomed.has(start)) {
    for (const n of remaining) {
      const id = nodeId(n);
      if (id !== undefined && !isJudgementType(member(n, 'type'))) {
        (course.info as Obj).start = id;
        break;
      }
    }
  }
}

/** Rename a node and every reference to it. False (nothing changed) for the same id, a taken id or an unknown old id. */
export function renameNode(course: unknown, oldId: string, newId: string): boolean {
  if (!isObject(course) || typeof newId !== 'string' || newId === '' || newId === oldId) return false;
  const plain = plainOf(course);
  const nodes = courseNodes(plain);
  if (nodes.some((n) => nodeId(n) === newId)) return false;
  const at = nodes.findIndex((n) => nodeId(n) === oldId);
  if (at < 0 || !isObject(nodes[at])) return false;
  const map = new Map([[oldId, newId]]);
  // Everything is computed before anything is written, so a refusal leaves the course as it was.
  let nextEdges: unknown[] | undefined;
  const contents = new Map<number, unknown>();
  try {
    const edges = plain.edges;
    if (Array.isArray(edges)) {
      const next = mapMembers(edges, (e) => {
        if (!isObject(e)) return e;
        let r: Obj = e;
        if (r.from === oldId) r = withMember(r, 'from', newId);
        if (r.to === oldId) r = withMember(r, 'to', newId);
        const when = rewriteCondition(r.when, map);
        return when === r.when ? r : withMember(r, 'when', when);
      });
      if (next !== edges) nextEdges = next;
    }
    nodes.forEach((n, i) => {
      if (!isObject(n)) return;
      const content = rewriteContent(n.content, map);
      if (content !== n.content) contents.set(i, content);
    });
  } catch {
    return false; // a structure too deep to walk
  }
  const live = courseNodes(course);
  (live[at] as Obj).id = newId;
  if (member(plain.info, 'start') === oldId) (course.info as Obj).start = newId;
  if (nextEdges) course.edges = nextEdges;
  for (const [i, content] of contents) (live[i] as Obj).content = content;
  return true;
}

// ---------------------------------------------------------------------------
// Reference rewrite. The rewriting functions give back the same value when
// nothing changes, and a copy of what changed otherwise.

const REFERENCE_PLACEHOLDER = /(\{\{\s*STORAGE:\s*)([a-z]+[0-9]+)(\.[a-z0-9-]+\s*\}\})/g;

/** Replace the node ids of `{{STORAGE: id.name}}` placeholders that the map names, keeping the rest as written. */
export function rewritePlaceholders(text: string, map: ReadonlyMap<string, string>): string {
  return text.replace(REFERENCE_PLACEHOLDER, (all, head: string, id: string, tail: string) => {
    const to = map.get(id);
    return to === undefined ? all : head + to + tail;
  });
}

function mapMembers(list: readonly unknown[], f: (item: unknown) => unknown): unknown[] {
  let changed = false;
  const next = list.map((item) => {
    const n = f(item);
    if (n !== item) changed = true;
    return n;
  });
  return changed ? next : (list as unknown[]);
}

/** A condition with the node part of its keys mapped. */
export function rewriteCondition(condition: unknown, map: ReadonlyMap<string, string>): unknown {
  if (!isObject(condition)) return condition;
  for (const joiner of ['and', 'or'] as const) {
    const members = condition[joiner];
    if (Array.isArray(members)) {
      const next = mapMembers(members, (c) => rewriteCondition(c, map));
      return next === members ? condition : withMember(condition, joiner, next);
    }
  }
  const key = condition.key;
  if (typeof key !== 'string') return condition;
  const dot = key.indexOf('.');
  if (dot <= 0) return condition;
  const to = map.get(key.slice(0, dot));
  return to === undefined ? condition : withMember(condition, 'key', to + key.slice(dot));
}

/** A node content with `from` and the placeholders of prompts, states and question instructions mapped. */
export function rewriteContent(content: unknown, map: ReadonlyMap<string, string>): unknown {
  if (!isObject(content)) return content;
  let out: Obj = content;
  if (typeof out.from === 'string') {
    const to = map.get(out.from);
    if (to !== undefined) out = withMember(out, 'from', to);
  }
  if (Array.isArray(out.prompt)) {
    const next = mapMembers(out.prompt, (entry) => {
      if (!isObject(entry)) return entry;
      if (typeof entry.text === 'string') {
        const t = rewritePlaceholders(entry.text, map);
        return t === entry.text ? entry : withMember(entry, 'text', t);
      }
      return entry.text === undefined ? withMember(entry, 'text', '') : entry;
    });
    if (next !== out.prompt) out = withMember(out, 'prompt', next);
  }
  const state = out.state;
  if (isObject(state)) {
    let nextState: Obj = state;
    for (const name of Object.keys(state)) {
      const v = state[name];
      let r: unknown;
      if (typeof v === 'string') r = rewritePlaceholders(v, map);
      else if (Array.isArray(v))
        r = mapMembers(v, (e) => {
          const t = typeof e === 'string' ? e : textForm(e);
          const w = rewritePlaceholders(t, map);
          return w === e ? e : w;
        });
      else r = textForm(v);
      if (r !== v) nextState = withMember(nextState, name, r);
    }
    if (nextState !== state) out = withMember(out, 'state', nextState);
  }
  if (Array.isArray(out.items)) {
    const next = mapMembers(out.items, (q) => {
      if (!isObject(q) || typeof q.instructions !== 'string') return q;
      const t = rewritePlaceholders(q.instructions, map);
      return t === q.instructions ? q : withMember(q, 'instructions', t);
    });
    if (next !== out.items) out = withMember(out, 'items', next);
  }
  return out;
}

/**
 * Point references at new ids: conditions of the edges, and in the nodes' content
 * `from` and the placeholders of prompts, judgement states and question instructions.
 * Ids the map does not name stay as they are. The lists may be immer drafts.
 */
export function rewriteReferences(
  nodes: readonly unknown[],
  edges: readonly unknown[],
  map: ReadonlyMap<string, string>,
): void {
  if (map.size === 0) return;
  plainOf(edges).forEach((e, i) => {
    if (!isObject(e)) return;
    const next = rewriteCondition(e.when, map);
    if (next !== e.when) (edges[i] as Obj).when = next;
  });
  plainOf(nodes).forEach((n, i) => {
    if (!isObject(n)) return;
    const next = rewriteContent(n.content, map);
    if (next !== n.content) (nodes[i] as Obj).content = next;
  });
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
  if (!isObject(course)) return map;
  const plain = plainOf(course);
  const list = listIn(plain, 'nodes');
  if (!list) return map;
  const known = new Set<unknown>([1]);
  for (const s of asArray(member(plain.info, 'sections'))) known.add(member(s, 'number'));
  for (const n of list) known.add(nodeSection(n));
  const ids = idsInUse(list);
  const copies: Obj[] = [];
  const kept: Obj[] = [];
  try {
    for (const n of plainOf(nodes)) {
      const type = member(n, 'type');
      if (!isObject(n) || !isNodeType(type)) continue;
      const copy = deepCopy(n) as Obj;
      const newId = allocateNodeId(type, ids);
      ids.add(newId);
      const oldId = copy.id;
      if ('section' in copy && !known.has(copy.section)) delete copy.section;
      copy.id = newId;
      if (typeof oldId === 'string' && !map.has(oldId)) map.set(oldId, newId);
      copies.push(copy);
    }
    for (const e of plainOf(edges)) {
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
  } catch {
    return new Map(); // a structure too deep to copy: nothing is inserted
  }
  if (copies.length > 0) course.nodes = [...list, ...copies];
  if (kept.length > 0) {
    const edgeList = listIn(plain, 'edges');
    if (edgeList) course.edges = [...edgeList, ...kept];
  }
  return map;
}

/** Duplicate the nodes with the given ids, in that order, with the edges among them. */
export function duplicateNodes(course: unknown, ids: readonly string[]): Map<string, string> {
  const plain = plainOf(course);
  const nodes = courseNodes(plain);
  const chosen: unknown[] = [];
  for (const id of ids) {
    const n = nodes.find((x) => nodeId(x) === id);
    if (n !== undefined) chosen.push(n);
  }
  return insertCopies(course, chosen, asArray(member(plain, 'edges')));
}
