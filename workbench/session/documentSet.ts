// The open documents in tab order: the live one in the document store, the
// others parked whole; plus the pending-edit flush that editors register.
import { createStore } from 'zustand/vanilla';
import { documentStore, docOps, isDirty, type Course, type DocState, type ParkedState } from './documentStore';
import type { FileStyle } from './courseText';
import type { DiskStamp } from './diskState';
import { uiStore } from './uiStore';

export interface DocumentSetState {
  order: string[];
  parked: Record<string, ParkedState>;
}

export const documentSet = createStore<DocumentSetState>(() => ({ order: [], parked: {} }));

// Listeners told when another document (or none) comes on screen, and when one is closed;
// the preview follows the live document through these.
type SwitchListener = (docId: string | null) => void;
const switchListeners = new Set<SwitchListener>();
const closeListeners = new Set<SwitchListener>();

export function onDocumentSwitch(listener: SwitchListener): () => void {
  switchListeners.add(listener);
  return () => switchListeners.delete(listener);
}

export function onDocumentClosed(listener: SwitchListener): () => void {
  closeListeners.add(listener);
  return () => closeListeners.delete(listener);
}

function notify(listeners: Set<SwitchListener>, docId: string | null): void {
  for (const l of [...listeners]) {
    try {
      l(docId);
    } catch (error) {
      console.error('document listener failed', error);
    }
  }
}

// Editors that hold back typed text register a flush here.
const flushers = new Set<() => void>();

export function registerFlush(flush: () => void): () => void {
  flushers.add(flush);
  return () => flushers.delete(flush);
}

export function flushPendingEdits(): void {
  for (const f of [...flushers]) {
    try {
      f();
    } catch (error) {
      console.error('pending edit flush failed', error);
    }
  }
}

let counter = 0;

export function newDocId(): string {
  counter += 1;
  return `doc-${Date.now().toString(36)}-${counter}`;
}

function liveId(): string | null {
  return documentStore.getState().docId;
}

function parkLive(): void {
  const id = liveId();
  if (id === null) return;
  flushPendingEdits();
  const parked = docOps.park();
  documentSet.setState((s) => ({ parked: { ...s.parked, [id]: parked } }));
}

function closeDocumentDialogs(): void {
  const modal = uiStore.getState().modal;
  if (modal === 'languages' || modal === 'probe') uiStore.setState({ modal: null });
}

function bringLive(id: string): void {
  const parked = documentSet.getState().parked[id];
  if (!parked) return;
  const { [id]: _gone, ...rest } = documentSet.getState().parked;
  documentSet.setState({ parked: rest });
  docOps.restore(parked);
  notify(switchListeners, id);
  closeDocumentDialogs();
}

export interface OpenOptions {
  path?: string | null;
  style?: FileStyle | null;
  saved?: boolean;
  disk?: DiskStamp | null;
}

export function openDocument(course: Course, opts: OpenOptions = {}): string {
  parkLive();
  const docId = newDocId();
  docOps.load(course, {
    docId,
    path: opts.path ?? null,
    style: opts.style ?? null,
    saved: opts.saved ?? false,
    disk: opts.disk ?? null,
  });
  documentSet.setState((s) => ({ order: s.order.concat([docId]) }));
  notify(switchListeners, docId);
  closeDocumentDialogs();
  return docId;
}

export function activateDocument(id: string): void {
  if (id === liveId()) return;
  if (!documentSet.getState().parked[id]) return;
  parkLive();
  bringLive(id);
}

export function closeDocument(id: string): void {
  const { order } = documentSet.getState();
  const at = order.indexOf(id);
  if (at < 0) return;
  const rest = order.filter((d) => d !== id);
  if (id === liveId()) {
    flushPendingEdits();
    const next = rest.length === 0 ? null : rest[Math.min(at, rest.length - 1)];
    documentSet.setState({ order: rest });
    if (next === null) {
      docOps.unload();
      notify(switchListeners, null);
    } else {
      bringLive(next);
    }
  } else {
    const { [id]: _gone, ...parked } = documentSet.getState().parked;
    documentSet.setState({ order: rest, parked });
  }
  notify(closeListeners, id);
}

export function cycleDocument(step: number): void {
  const { order } = documentSet.getState();
  if (order.length < 2) return;
  const at = Math.max(0, order.indexOf(liveId() ?? ''));
  const n = order.length;
  activateDocument(order[(((at + step) % n) + n) % n]);
}

export function goToDocument(n: number): void {
  const { order } = documentSet.getState();
  if (order.length === 0 || !Number.isInteger(n) || n < 1) return;
  if (n >= 9) activateDocument(order[order.length - 1]);
  else if (n <= order.length) activateDocument(order[n - 1]);
}

export function moveDocumentTab(moved: string, target: string, after: boolean): void {
  if (moved === target) return;
  const { order } = documentSet.getState();
  if (!order.includes(target) || !order.includes(moved)) return;
  const rest = order.filter((d) => d !== moved);
  const at = rest.indexOf(target) + (after ? 1 : 0);
  rest.splice(at, 0, moved);
  documentSet.setState({ order: rest });
}

export function documentState(id: string): DocState | undefined {
  if (id === liveId()) return documentStore.getState();
  return documentSet.getState().parked[id];
}

export function patchDocument(id: string, fields: Partial<DocState>): void {
  if (id === liveId()) {
    documentStore.setState(fields);
    return;
  }
  const parked = documentSet.getState().parked[id];
  if (!parked) return;
  documentSet.setState((s) => ({ parked: { ...s.parked, [id]: { ...parked, ...fields } } }));
}

export function findDocumentByPath(path: string): string | undefined {
  return documentSet.getState().order.find((id) => documentState(id)?.path === path);
}

export function dirtyDocuments(): string[] {
  const live = liveId();
  const dirty = documentSet.getState().order.filter((id) => {
    const s = documentState(id);
    return s !== undefined && isDirty(s);
  });
  if (live !== null && dirty.includes(live)) return [live, ...dirty.filter((d) => d !== live)];
  return dirty;
}

/** Forgets every document (tests and a fresh start). */
export function resetDocuments(): void {
  docOps.unload();
  documentSet.setState({ order: [], parked: {} });
}
