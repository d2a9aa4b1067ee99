// The live document: course, path, style, undo history, selection, diagnostics
// and view requests. Every change to a course passes through here.
import { createStore } from 'zustand/vanilla';
import { Immer, freeze } from 'immer';
import { findNode, sourceLanguage } from '../../course/model';
import { checkInBackground, checkNow, keepIfSame, type Diagnostics } from './diagnostics';
import { serializeCourse, setNodePositions, DEFAULT_STYLE, type FileStyle } from './courseText';
import type { DiskAlert, DiskStamp } from './diskState';

// A course is whatever JSON was read: readers of `course/` tolerate any shape, so the
// session holds it as an unknown value and reads it only through them.
export type Course = unknown;

export type StageTab = 'canvas' | 'json' | 'preview';

export interface Selection {
  nodes: string[];
  edge: number | null;
}

export type FocusRequest =
  | { fit: true; at: number }
  | { node: string; at: number }
  | { edge: number; at: number };

export interface EditorLayout {
  viewport?: { x: number; y: number; zoom: number };
  pairs?: unknown;
  [key: string]: unknown;
}

export interface DocState {
  docId: string | null;
  course: Course | null;
  layout: EditorLayout;
  path: string | null;
  style: FileStyle;
  savedCourse: Course | null;
  past: Course[];
  future: Course[];
  lastLabel: string | null;
  lastAt: number;
  selection: Selection;
  diagnostics: Diagnostics | null;
  canvasLang: string;
  focus: FocusRequest | null;
  layoutRequested: number;
  /** The file as last read or written; null for a new course. */
  disk: DiskStamp | null;
  diskAlert: DiskAlert | null;
}

export type ParkedState = DocState;

export interface DocumentStoreState extends DocState {
  tab: StageTab;
}

export const HISTORY_LIMIT = 200;
export const COALESCE_MS = 900;
export const DIAGNOSTICS_DELAY_MS = 120;

// Courses are immutable: each one is frozen deeply when it enters the store, and
// every change freezes only what it made. Immer then skips frozen subtrees, so a
// change costs what it touched, not the size of the course.
const immer = new Immer({ autoFreeze: true });

function frozen<T>(course: T): T {
  return course !== null && typeof course === 'object' ? freeze(course, true) : course;
}

export function emptyDocState(): DocState {
  return {
    docId: null,
    course: null,
    layout: {},
    path: null,
    style: { ...DEFAULT_STYLE },
    savedCourse: null,
    past: [],
    future: [],
    lastLabel: null,
    lastAt: 0,
    selection: { nodes: [], edge: null },
    diagnostics: null,
    canvasLang: 'en',
    focus: null,
    layoutRequested: 0,
    disk: null,
    diskAlert: null,
  };
}

export const documentStore = createStore<DocumentStoreState>(() => ({ ...emptyDocState(), tab: 'canvas' }));

const get = () => documentStore.getState();
const set = (partial: Partial<DocumentStoreState>) => documentStore.setState(partial);

// One timer for the whole workbench.
let diagnosticsTimer: ReturnType<typeof setTimeout> | null = null;

function cancelDiagnostics(): void {
  if (diagnosticsTimer !== null) clearTimeout(diagnosticsTimer);
  diagnosticsTimer = null;
}

/**
 * Shows the problems of the course on screen: at once when they are known (or the
 * page checks anyway), else when the checker's worker answers. The problems shown
 * stay until then; an answer counts only while its course and document are still
 * the ones on screen, so a late answer for an older course or another tab is dropped.
 */
function diagnose(): void {
  const { course, docId } = get();
  if (course == null) return;
  const now = checkNow(course);
  if (now) show(now, course);
  else askChecker(course, docId);
}

function show(result: Diagnostics, course: Course): void {
  const shown = get().diagnostics;
  const next = keepIfSame(shown, result, course);
  if (next !== shown) set({ diagnostics: next });
}

function askChecker(course: Course, docId: string | null): void {
  checkInBackground(course).then(
    (result) => {
      const s = get();
      if (result && s.course === course && s.docId === docId) show(result, course);
    },
    (error: unknown) => console.error('the course could not be checked', error),
  );
}

export function scheduleDiagnostics(): void {
  cancelDiagnostics();
  diagnosticsTimer = setTimeout(() => {
    diagnosticsTimer = null;
    diagnose();
  }, DIAGNOSTICS_DELAY_MS);
}

// Records the current course as an undo step unless the change joins the previous one.
function record(label: string | null | undefined): void {
  const s = get();
  if (s.course == null) return;
  const now = Date.now();
  if (label && label === s.lastLabel && now - s.lastAt < COALESCE_MS) {
    set({ lastAt: now, future: [] });
    return;
  }
  const past = s.past.concat([s.course]);
  set({
    past: past.length > HISTORY_LIMIT ? past.slice(past.length - HISTORY_LIMIT) : past,
    future: [],
    lastLabel: label ? label : null,
    lastAt: now,
  });
}

export interface LoadOptions {
  docId: string;
  path?: string | null;
  style?: FileStyle | null;
  saved?: boolean;
  disk?: DiskStamp | null;
}

export const docOps = {
  load(course: Course, opts: LoadOptions): void {
    cancelDiagnostics();
    const value = frozen(course);
    const diagnostics = value == null ? null : checkNow(value);
    set({
      ...emptyDocState(),
      docId: opts.docId,
      course: value,
      path: opts.path ?? null,
      style: opts.style ? { ...opts.style } : { ...DEFAULT_STYLE },
      savedCourse: opts.saved ? frozen(course) : null,
      disk: opts.disk ?? null,
      canvasLang: sourceLanguage(course) || 'en',
      diagnostics,
      focus: { fit: true, at: Date.now() },
    });
    if (value != null && diagnostics === null) askChecker(value, opts.docId);
  },

  park(): ParkedState {
    const { tab: _tab, ...rest } = get();
    const parked: ParkedState = { ...emptyDocState() };
    for (const key of Object.keys(parked) as (keyof DocState)[]) {
      (parked as unknown as Record<string, unknown>)[key] = (rest as unknown as Record<string, unknown>)[key];
    }
    return parked;
  },

  restore(parked: ParkedState): void {
    set({ ...parked });
    scheduleDiagnostics();
  },

  unload(): void {
    cancelDiagnostics();
    set({ ...emptyDocState() });
  },

  /**
   * The one edit path: runs a course operation (from `course/operations`, or any
   * change of a draft) as one undo step with its label and returns what the
   * operation returned (a new id, an edge index, a rename map). Undefined when no
   * course is open. A throwing operation leaves the document and history as they were.
   */
  apply<R>(operation: (draft: Course) => R, label?: string | null): R | undefined {
    const course = get().course;
    if (course == null) return undefined;
    let result!: R;
    const next = immer.produce(course, (draft: Course) => {
      result = operation(draft);
    });
    record(label);
    // Always a new object, so identity tells that a change was recorded.
    set({ course: next === course ? { ...course } : next });
    scheduleDiagnostics();
    return result;
  },

  /** `apply` for changes that return nothing. */
  update(change: (draft: Course) => void, label?: string | null): void {
    docOps.apply(change, label);
  },

  replace(course: Course, label: string | null = 'replace'): void {
    if (get().course == null) return;
    record(label);
    set({ course: frozen(course) });
    scheduleDiagnostics();
  },

  setPositions(positions: Record<string, { x: number; y: number }>, undoable = false): void {
    const course = get().course;
    if (course == null) return;
    const next = setNodePositions(course, positions);
    if (next === course) return;
    if (undoable) record('move');
    set({ course: frozen(next) });
    scheduleDiagnostics();
  },

  setLayout(change: (layout: EditorLayout) => void): void {
    const layout = { ...get().layout };
    change(layout);
    set({ layout });
  },

  undo(): void {
    const s = get();
    if (s.course == null || s.past.length === 0) return;
    const course = s.past[s.past.length - 1];
    set({ course, past: s.past.slice(0, -1), future: s.future.concat([s.course]), lastLabel: null });
    scheduleDiagnostics();
  },

  redo(): void {
    const s = get();
    if (s.course == null || s.future.length === 0) return;
    const course = s.future[s.future.length - 1];
    set({ course, future: s.future.slice(0, -1), past: s.past.concat([s.course]), lastLabel: null });
    scheduleDiagnostics();
  },

  select(partial: Partial<Selection>): void {
    set({ selection: { ...get().selection, ...partial } });
  },

  setTab(tab: StageTab): void {
    if (tab === 'canvas' || tab === 'json' || tab === 'preview') set({ tab });
  },

  setCanvasLang(lang: string): void {
    set({ canvasLang: lang });
  },

  reveal(target: { node: string } | { edge: number }): void {
    const at = Date.now();
    if ('node' in target) {
      set({ tab: 'canvas', selection: { nodes: [target.node], edge: null }, focus: { node: target.node, at } });
    } else {
      set({ tab: 'canvas', selection: { nodes: [], edge: target.edge }, focus: { edge: target.edge, at } });
    }
  },

  fit(): void {
    set({ focus: { fit: true, at: Date.now() } });
  },

  clearFocus(): void {
    set({ focus: null });
  },

  requestLayout(): void {
    set({ layoutRequested: Date.now() });
  },

  serialized(): string {
    const s = get();
    return s.course == null ? '' : serializeCourse(s.course, s.style);
  },

  node(id: string): Record<string, unknown> | undefined {
    return findNode(get().course, id);
  },
};

export function isDirty(state: Pick<DocState, 'course' | 'savedCourse'>): boolean {
  return state.course != null && state.course !== state.savedCourse;
}

export function canUndo(state: DocState): boolean {
  return state.course != null && state.past.length > 0;
}

export function canRedo(state: DocState): boolean {
  return state.course != null && state.future.length > 0;
}
