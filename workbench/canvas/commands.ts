// The Map's operations on the course, each through the document store with its
// edit label: insert, drop, connect, delete, cut/copy/paste, duplicate, move,
// and the selection commands. No React here; the canvas and the toolbar call these.
import { courseLanguages, nodeIds } from '../../course/model';
import { deleteEdges, deleteNodes, duplicateNodes, insertCopies, insertEdge, addNode, reconcileLanguages } from '../../course/operations';
import { t } from '../prefs/i18n';
import { flushPendingEdits } from '../session/documentSet';
import { documentStore, docOps } from '../session/documentStore';
import { canvasVisibleCentre, notify } from './bridge';
import { clipboardText, parsePaste } from './clipboard';
import type { Point } from './items';
import { duplicatePlacement, insertAnchor, pastePlacement, type PastedCopy } from './placement';
import { isKnownType } from './visuals';

const state = () => documentStore.getState();

/** Adds a node of the type next to the selection and reveals it; its id, or null. */
export function insertNode(type: string): string | null {
  flushPendingEdits();
  const { course, selection } = state();
  if (course == null || !isKnownType(type)) return null;
  const anchor = insertAnchor(course, selection.nodes);
  const id = addAt(type, anchor);
  if (id) docOps.reveal({ node: id });
  return id;
}

/** Adds a node of the type exactly at a graph point and selects it; refused for an unknown type. */
export function dropNode(type: unknown, point: Point): string | null {
  flushPendingEdits();
  if (state().course == null || !isKnownType(type)) return null;
  const id = addAt(type, point);
  if (id) docOps.select({ nodes: [id], edge: null });
  return id;
}

function addAt(type: string, point: Point): string | null {
  const id = docOps.apply((draft) => addNode(draft, type, courseLanguages(draft)), 'add');
  if (!id) return null;
  docOps.setPositions({ [id]: point });
  return id;
}

/** Draws an edge from one node to another and selects it alone; its index, or null. */
export function connect(from: string, to: string): number | null {
  if (state().course == null) return null;
  const index = docOps.apply((draft) => insertEdge(draft, from, to), 'connect');
  if (index === undefined || index < 0) return null;
  docOps.select({ nodes: [], edge: index });
  return index;
}

/** Deletes the selected nodes, else the selected edge. */
export function deleteSelection(): void {
  const { course, selection } = state();
  if (course == null) return;
  if (selection.nodes.length > 0) {
    const ids = selection.nodes.slice();
    docOps.apply((draft) => deleteNodes(draft, ids), 'delete');
    docOps.select({ nodes: [], edge: null });
  } else if (selection.edge !== null) {
    const index = selection.edge;
    docOps.apply((draft) => deleteEdges(draft, [index]), 'delete-edge');
    docOps.select({ edge: null });
  }
}

/** The clipboard text of the selection, or null when no node is selected. */
export function copySelection(): string | null {
  const { course, docId, selection } = state();
  if (course == null || selection.nodes.length === 0) return null;
  return clipboardText(course, docId, selection.nodes);
}

/** Copies, then deletes the selected nodes (label "cut"); the clipboard text, or null. */
export function cutSelection(): string | null {
  const text = copySelection();
  if (text === null) return null;
  const ids = state().selection.nodes.slice();
  docOps.apply((draft) => deleteNodes(draft, ids), 'cut');
  docOps.select({ nodes: [], edge: null });
  return text;
}

/**
 * Pastes clipboard text: languages reconciled to the course, copies inserted with new
 * ids, placed, and selected. False (and nothing changed) when the text holds no nodes.
 */
export function pasteText(text: string, opts: { quiet?: boolean } = {}): boolean {
  const { course, docId } = state();
  if (course == null) return false;
  const pasted = parsePaste(text);
  if (!pasted) {
    if (!opts.quiet) notify(t('canvas.pasteNone'));
    return false;
  }
  const nodes = reconcileLanguages(pasted.nodes, pasted.langs, courseLanguages(course));
  const map = docOps.apply((draft) => insertCopies(draft, nodes, pasted.edges), 'paste');
  if (!map || map.size === 0) return false;
  const copies: PastedCopy[] = [];
  const seen = new Set<string>();
  for (const n of pasted.nodes) {
    const oldId = n.id as string;
    const newId = map.get(oldId);
    if (newId === undefined || seen.has(newId)) continue;
    seen.add(newId);
    copies.push({ oldId, newId, node: n });
  }
  const positions = pastePlacement({
    copies,
    target: course,
    sameDocument: pasted.from !== null && pasted.from === docId,
    visibleCentre: canvasVisibleCentre(),
  });
  docOps.setPositions(positions);
  docOps.select({ nodes: copies.map((c) => c.newId), edge: null });
  return true;
}

/** Duplicates the selected nodes next to themselves and selects the copies. */
export function duplicateSelection(): void {
  const { course, selection } = state();
  if (course == null || selection.nodes.length === 0) return;
  const ids = selection.nodes.slice();
  const map = docOps.apply((draft) => duplicateNodes(draft, ids), 'duplicate');
  if (!map || map.size === 0) return;
  docOps.setPositions(duplicatePlacement(course, map));
  const copies = ids.map((id) => map.get(id)).filter((id): id is string => id !== undefined);
  docOps.select({ nodes: copies, edge: null });
}

/** Writes the positions of a finished drag as one undo step ("move"). */
export function moveNodes(positions: Record<string, Point>): void {
  docOps.setPositions(positions, true);
}

export function selectAll(): void {
  const course = state().course;
  if (course == null) return;
  docOps.select({ nodes: [...new Set(nodeIds(course))], edge: null });
}

export function clearSelection(): void {
  docOps.select({ nodes: [], edge: null });
}
