// The preview store: what the student did in the preview of the document on screen
// (states, steps, AI calls, forced judgements), parked per document while another is shown.
import { createStore } from 'zustand/vanilla';

/** A player state as the player writes it. */
export interface PlayerState {
  lang?: unknown;
  isLanguageChosen?: unknown;
  currentId?: unknown;
  history?: unknown;
  vars?: unknown;
  answers?: unknown;
  [member: string]: unknown;
}

export interface StepRecord {
  from: string;
  to: string | null;
  /** Index of the edge taken in the course's edge list; −1 when none. */
  edge: number;
  reason: string;
}

export interface CallEntry {
  id: number;
  at: string;
  node: string;
  kind: 'generate' | 'judge';
  endpoint: 'chat/completions' | 'decisions' | 'forced';
  model: string;
  answered: string;
  tokensIn: number | null;
  tokensOut: number | null;
  cost: number | null;
  ms: number;
  ok: boolean;
  note: string;
  request: unknown;
  response: string;
}

export interface NotJudged {
  node: string;
  reason: string;
  at: string;
}

export interface ForcedValue {
  value: string | number;
  confidence?: number;
}

export type ForcedNode = Record<string, ForcedValue>;

export interface Screen {
  cover: boolean;
  reviewing: string | null;
}

export interface PreviewContents {
  states: PlayerState[];
  steps: StepRecord[];
  calls: CallEntry[];
  forced: Record<string, ForcedNode>;
  notJudged: NotJudged[];
  lang: string | null;
  seed: PlayerState | null;
  screen: Screen;
}

export interface PreviewState extends PreviewContents {
  doc: string | null;
  reload: number;
}

export const CALL_LIMIT = 300;
export const NOT_JUDGED_LIMIT = 100;

export const initialScreen = (): Screen => ({ cover: true, reviewing: null });

export function emptyContents(): PreviewContents {
  return { states: [], steps: [], calls: [], forced: {}, notJudged: [], lang: null, seed: null, screen: initialScreen() };
}

export const previewStore = createStore<PreviewState>(() => ({ doc: null, reload: 0, ...emptyContents() }));

// Contents of the documents not on screen.
const parked = new Map<string, PreviewContents>();
let callCounter = 0;

function contentsOf(state: PreviewState): PreviewContents {
  const { states, steps, calls, forced, notJudged, lang, seed, screen } = state;
  return { states, steps, calls, forced, notJudged, lang, seed, screen };
}

/** Local time as "HH:MM:SS". */
function localTime(): string {
  const d = new Date();
  const two = (n: number) => String(n).padStart(2, '0');
  return `${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
}

/** The current player state: the last one recorded. */
export function currentState(state: Pick<PreviewState, 'states'> = previewStore.getState()): PlayerState | undefined {
  return state.states.length ? state.states[state.states.length - 1] : undefined;
}

function isLive(doc: string | null | undefined): boolean {
  return doc === undefined || doc === null || doc === previewStore.getState().doc;
}

/** Applies a change to the contents of `doc`: the live record, or that document's parked contents. */
function change(doc: string | null | undefined, fn: (c: PreviewContents) => Partial<PreviewContents>): void {
  if (isLive(doc)) {
    previewStore.setState((s) => fn(contentsOf(s)));
    return;
  }
  const held = parked.get(doc as string);
  if (held) parked.set(doc as string, { ...held, ...fn(held) });
}

function historyOf(state: PlayerState | undefined): unknown[] {
  return Array.isArray(state?.history) ? state.history : [];
}

export const previewOps = {
  /** Appends a state the player wrote and the step that led to it. */
  record(state: PlayerState, step?: StepRecord | null): void {
    previewStore.setState((s) => ({ states: [...s.states, state], steps: step ? [...s.steps, step] : s.steps }));
  },

  /** Adds a call-log entry (newest first, at most 300) to the document's log. */
  log(entry: Omit<CallEntry, 'id' | 'at'>, doc?: string | null): CallEntry {
    callCounter += 1;
    const full: CallEntry = { ...entry, id: callCounter, at: localTime() };
    change(doc, (c) => ({ calls: [full, ...c.calls].slice(0, CALL_LIMIT) }));
    return full;
  },

  noteNotJudged(node: string, reason: string, doc?: string | null): void {
    const item: NotJudged = { node, reason, at: localTime() };
    change(doc, (c) => ({ notJudged: [item, ...c.notJudged].slice(0, NOT_JUDGED_LIMIT) }));
  },

  /** Sets the forced values of a node's questions; nothing removes them. */
  setForced(node: string, values?: ForcedNode | null): void {
    previewStore.setState((s) => {
      const forced = { ...s.forced };
      if (values) forced[node] = values;
      else delete forced[node];
      return { forced };
    });
  },

  /** The student starts afresh on the welcome screen. */
  restart(): void {
    previewStore.setState((s) => ({ states: [], steps: [], seed: null, screen: initialScreen(), reload: s.reload + 1 }));
  },

  /** Rewinds to the last visit of a node: the player restarts exactly there. */
  goBack(node: string): boolean {
    const s = previewStore.getState();
    let at = -1;
    for (let i = s.states.length - 1; i >= 0; i--) {
      if (s.states[i].currentId === node) {
        at = i;
        break;
      }
    }
    if (at < 0) return false;
    const target = s.states[at];
    previewStore.setState({
      states: s.states.slice(0, at + 1),
      steps: s.steps.slice(0, historyOf(target).length),
      seed: structuredClone(target),
      screen: initialScreen(),
      reload: s.reload + 1,
    });
    return true;
  },

  /** A preview language (null = automatic); the student starts afresh. */
  setLang(lang: string | null): void {
    previewStore.setState((s) => ({ lang, states: [], steps: [], seed: null, screen: initialScreen(), reload: s.reload + 1 }));
  },

  setScreen(screen: Screen): void {
    previewStore.setState({ screen });
  },

  clearLog(): void {
    previewStore.setState({ calls: [], notJudged: [] });
  },

  /** "Apply changes": the player restarts from the current state with the new course. */
  reloadFromCurrent(): void {
    previewStore.setState((s) => ({ seed: currentState(s) ?? s.seed, screen: initialScreen(), reload: s.reload + 1 }));
  },

  /** Another document comes on screen: park the live contents, take out the new one's. */
  switchDocument(doc: string | null): void {
    const s = previewStore.getState();
    if (s.doc === doc) return;
    if (s.doc !== null) parked.set(s.doc, contentsOf(s));
    const next = doc !== null ? parked.get(doc) : undefined;
    if (doc !== null) parked.delete(doc);
    const contents = next ?? emptyContents();
    previewStore.setState({
      doc,
      ...contents,
      seed: currentState(contents) ?? contents.seed,
      screen: initialScreen(),
      reload: s.reload + 1,
    });
  },

  /** A document was closed: its parked contents go. */
  dropDocument(doc: string): void {
    parked.delete(doc);
  },

  /** The parked contents of a document (tests and views of other documents). */
  parkedContents(doc: string): PreviewContents | undefined {
    return parked.get(doc);
  },

  /** Back to an empty store (tests). */
  reset(): void {
    parked.clear();
    callCounter = 0;
    previewStore.setState({ doc: null, reload: 0, ...emptyContents() });
  },
};
