// The JSON view's editor: the course as the text it is saved as, typing applied
// after a pause as one undoable change, changes made elsewhere brought in as one
// editor edit, schema problems as lint marks. Framework-free; the view mounts it.
import { defaultKeymap, history, historyKeymap, indentWithTab, isolateHistory, redo, undo } from '@codemirror/commands';
import { json } from '@codemirror/lang-json';
import { bracketMatching, foldGutter, foldKeymap, indentOnInput, indentUnit } from '@codemirror/language';
import { linter, lintGutter, lintKeymap, type Diagnostic } from '@codemirror/lint';
import { highlightSelectionMatches, search, searchKeymap } from '@codemirror/search';
import { Annotation, Compartment, EditorState, Transaction, type Extension, type StateEffect } from '@codemirror/state';
import {
  drawSelection,
  EditorView,
  highlightActiveLine,
  highlightActiveLineGutter,
  highlightSpecialChars,
  keymap,
  lineNumbers,
  type ViewUpdate,
} from '@codemirror/view';
import { serializeCourse, type FileStyle } from '../session/courseText';
import { displayMessage } from '../session/diagnostics';
import { documentStore, docOps, type Course } from '../session/documentStore';
import { currentLanguage, t, type UiLang } from '../prefs/i18n';
import { noticeText, primeReading, readEditorText } from './editorText';
import { schemaMarks } from './schemaMarks';
import { editorTheme } from './theme';

/** Pause after the last keystroke before the text is applied. */
export const APPLY_DELAY_MS = 450;
/** The edit label of applied text: applies within the coalescing window form one undo step. */
export const JSON_LABEL = 'json';

/** Marks the edits that bring in changes made elsewhere, so they are not taken for typing. */
const fromStore = Annotation.define<boolean>();

/** The model identity of a document's editor text and history. */
export function modelId(docId: string | null): string {
  return `${docId ?? 'course'}/course.json`;
}

/** Tab size and indent unit from the document's file style. */
export function indentSettings(style: FileStyle): { tabSize: number; unit: string } {
  const indent = typeof style.indent === 'string' ? style.indent : '';
  if (indent === '') return { tabSize: 2, unit: '  ' };
  return { tabSize: indent.length, unit: indent };
}

/** The editor's lint: the first syntax fault, or the course schema's errors placed on the text. */
export function lintText(text: string): Diagnostic[] {
  const reading = readEditorText(text);
  if (!reading.ok) {
    const from = reading.reason === 'syntax' ? Math.min(reading.offset, text.length) : 0;
    const to = Math.min(from + 1, text.length);
    return [{ from, to, severity: 'error', source: 'json', message: noticeText(reading, t) }];
  }
  return schemaMarks(text, reading.course).map((mark) => ({
    from: mark.from,
    to: mark.to,
    severity: 'error',
    source: 'schema',
    message: displayMessage(mark.problem),
  }));
}

// The editor's own words (find box, folding, diagnostics, announcements), by the
// phrase CodeMirror asks for.
const PHRASE_KEYS: Record<string, string> = {
  "Find": 'json.cm.find',
  "Replace": 'json.cm.replaceField',
  "next": 'json.cm.next',
  "previous": 'json.cm.previous',
  "all": 'json.cm.all',
  "match case": 'json.cm.matchCase',
  "regexp": 'json.cm.regexp',
  "by word": 'json.cm.byWord',
  "replace": 'json.cm.replace',
  "replace all": 'json.cm.replaceAll',
  "close": 'json.cm.close',
  "current match": 'json.cm.currentMatch',
  "on line": 'json.cm.onLine',
  "replaced match on line $": 'json.cm.replacedOnLine',
  "replaced $ matches": 'json.cm.replacedCount',
  "Go to line": 'json.cm.goToLine',
  "go": 'json.cm.go',
  "Diagnostics": 'json.cm.diagnostics',
  "No diagnostics": 'json.cm.noDiagnostics',
  "folded code": 'json.cm.foldedCode',
  "unfold": 'json.cm.unfold',
  "Control character": 'json.cm.controlCharacter',
  "Selection deleted": 'json.cm.selectionDeleted',
  "Completions": 'json.cm.completions',
  "to": 'json.cm.to',
  "Folded lines": 'json.cm.foldedLines',
  "Unfolded lines": 'json.cm.unfoldedLines',
  "Fold line": 'json.cm.foldLine',
  "Unfold line": 'json.cm.unfoldLine',
};

/** CodeMirror's phrases in the interface language. */
export function editorPhrases(lang: UiLang): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [phrase, key] of Object.entries(PHRASE_KEYS)) out[phrase] = t(key, undefined, lang);
  return out;
}

// One compartment for every editor: a parked state keeps referring to it.
const phrases = new Compartment();

/** What a closed editor leaves behind for the next time its document's JSON view opens. */
interface Parked {
  state: EditorState;
  // The compartments the state was built with: its extensions refer to these.
  theme: Compartment;
  indent: Compartment;
  scroll: StateEffect<unknown>;
  shownCourse: Course;
  shownText: string;
  shownStyle: FileStyle;
}

const parked = new Map<string, Parked>();

/** Forgets a document's editor text and history (its tab was closed). */
export function forgetDocument(docId: string): void {
  parked.delete(modelId(docId));
}

// Every editor routes its updates to the controller that mounts it now: a parked
// state carries its extensions into the next view.
const controllers = new WeakMap<EditorView, JsonEditor>();

function baseExtensions(theme: Compartment, indent: Compartment, dark: boolean, style: FileStyle): Extension {
  return [
    lineNumbers(),
    foldGutter(),
    lintGutter(),
    highlightActiveLineGutter(),
    highlightSpecialChars(),
    history(),
    drawSelection(),
    indentOnInput(),
    bracketMatching(),
    highlightActiveLine(),
    highlightSelectionMatches(),
    json(),
    search({ top: true }),
    phrases.of(EditorState.phrases.of(editorPhrases(currentLanguage()))),
    linter((view) => lintText(view.state.doc.toString()), { delay: APPLY_DELAY_MS }),
    EditorView.lineWrapping,
    // The text takes the focus in the tab order, so the keyboard reaches it and scrolls the view.
    EditorView.contentAttributes.of({ 'aria-label': 'JSON', tabindex: '0' }),
    indent.of(indentExtensions(style)),
    theme.of(editorTheme(dark)),
    keymap.of([...defaultKeymap, ...historyKeymap, ...searchKeymap, ...foldKeymap, ...lintKeymap, indentWithTab]),
    EditorView.updateListener.of((update) => controllers.get(update.view)?.onUpdate(update)),
  ];
}

function indentExtensions(style: FileStyle): Extension {
  const { tabSize, unit } = indentSettings(style);
  return [EditorState.tabSize.of(tabSize), indentUnit.of(unit)];
}

export interface JsonEditorOptions {
  parent: HTMLElement;
  docId: string | null;
  dark: boolean;
  /** Called with the notice text, or null when it clears. */
  onNotice: (text: string | null) => void;
}

export class JsonEditor {
  readonly view: EditorView;
  private readonly docId: string | null;
  private readonly onNotice: (text: string | null) => void;
  private readonly theme: Compartment;
  private readonly indent: Compartment;
  private pending = false;
  private timer: ReturnType<typeof setTimeout> | null = null;
  // The course and style the editor's text was last made from or applied as.
  private shownCourse: Course;
  private shownStyle: FileStyle;
  private shownText: string;
  private destroyed = false;

  constructor(options: JsonEditorOptions) {
    this.docId = options.docId;
    this.onNotice = options.onNotice;
    const { course, style } = documentStore.getState();
    const saved = parked.get(modelId(this.docId));
    let state: EditorState;
    if (saved) {
      state = saved.state;
      this.theme = saved.theme;
      this.indent = saved.indent;
      this.shownCourse = saved.shownCourse;
      this.shownStyle = saved.shownStyle;
      this.shownText = saved.shownText;
    } else {
      this.theme = new Compartment();
      this.indent = new Compartment();
      this.shownText = serializeCourse(course, style);
      this.shownCourse = course;
      primeReading(this.shownText, course);
      this.shownStyle = style;
      state = EditorState.create({
        doc: this.shownText,
        extensions: baseExtensions(this.theme, this.indent, options.dark, style),
      });
    }
    this.view = new EditorView({ state, parent: options.parent });
    controllers.set(this.view, this);
    if (saved) {
      this.view.dispatch({
        effects: [saved.scroll, this.theme.reconfigure(editorTheme(options.dark)), phrases.reconfigure(EditorState.phrases.of(editorPhrases(currentLanguage())))],
      });
    }
    this.sync();
  }

  /** Follows the interface language. */
  setLanguage(lang: UiLang): void {
    this.view.dispatch({ effects: phrases.reconfigure(EditorState.phrases.of(editorPhrases(lang))) });
  }

  /** Follows the interface theme. */
  setDark(dark: boolean): void {
    this.view.dispatch({ effects: this.theme.reconfigure(editorTheme(dark)) });
  }

  onUpdate(update: ViewUpdate): void {
    if (!update.docChanged || this.destroyed) return;
    if (update.transactions.some((tr) => tr.annotation(fromStore))) return;
    this.pending = true;
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      this.timer = null;
      this.apply();
    }, APPLY_DELAY_MS);
  }

  /** The apply step: on the timer, on the session's flush, and when the view closes. */
  apply(): void {
    if (this.timer !== null) {
      clearTimeout(this.timer);
      this.timer = null;
    }
    if (!this.pending) return;
    this.pending = false;
    // Typed text belongs to this editor's document only.
    const store = documentStore.getState();
    if (store.docId !== this.docId || store.course == null) return;
    const text = this.view.state.doc.toString();
    const reading = readEditorText(text);
    if (!reading.ok) {
      this.onNotice(noticeText(reading, t));
      return;
    }
    this.onNotice(null);
    const current =
      store.course === this.shownCourse && store.style === this.shownStyle
        ? this.shownText
        : serializeCourse(store.course, store.style);
    if (text === current) return;
    // Remembered before the store hears of it, so its echo is recognised.
    this.shownCourse = reading.course;
    this.shownStyle = store.style;
    this.shownText = text;
    docOps.replace(reading.course, JSON_LABEL);
  }

  /** Brings the store's course into the text when it changed elsewhere. */
  sync(): void {
    if (this.destroyed) return;
    const { course, style, docId } = documentStore.getState();
    if (docId !== this.docId || course == null) return;
    if (course === this.shownCourse && style === this.shownStyle) return;
    if (style !== this.shownStyle) {
      this.view.dispatch({ effects: this.indent.reconfigure(indentExtensions(style)) });
    }
    const text = serializeCourse(course, style);
    primeReading(text, course);
    this.shownCourse = course;
    this.shownStyle = style;
    this.shownText = text;
    this.pending = false;
    if (this.timer !== null) {
      clearTimeout(this.timer);
      this.timer = null;
    }
    this.onNotice(null);
    const old = this.view.state.doc.toString();
    if (old === text) return;
    const change = minimalChange(old, text);
    // One edit, kept apart from the typing around it; the selection maps through it.
    this.view.dispatch({
      changes: change,
      annotations: [fromStore.of(true), isolateHistory.of('full'), Transaction.addToHistory.of(true)],
    });
  }

  undo(): boolean {
    return undo(this.view);
  }

  redo(): boolean {
    return redo(this.view);
  }

  /** Applies what is pending, parks the text, history and scroll for the document, and goes. */
  destroy(): void {
    if (this.destroyed) return;
    this.apply();
    this.destroyed = true;
    parked.set(modelId(this.docId), {
      state: this.view.state,
      theme: this.theme,
      indent: this.indent,
      scroll: this.view.scrollSnapshot(),
      shownCourse: this.shownCourse,
      shownStyle: this.shownStyle,
      shownText: this.shownText,
    });
    controllers.delete(this.view);
    this.view.destroy();
  }
}

/** The one change that turns `old` into `next`: common start and end kept. */
export function minimalChange(old: string, next: string): { from: number; to: number; insert: string } {
  const max = Math.min(old.length, next.length);
  let start = 0;
  while (start < max && old.charCodeAt(start) === next.charCodeAt(start)) start++;
  let end = 0;
  while (end < max - start && old.charCodeAt(old.length - 1 - end) === next.charCodeAt(next.length - 1 - end)) end++;
  return { from: start, to: old.length - end, insert: next.slice(start, next.length - end) };
}
