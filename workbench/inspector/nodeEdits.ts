// The inspector's changes to a node's content, as plain functions over a node
// (an immer draft inside docOps.apply, or a plain object in tests). They keep the
// counts the inspector enforces and refuse only what it refuses.
import { isObject } from '../../course/model';

type Obj = Record<string, unknown>;
type Entry = { lang: string; text: string };

export const MAX_CHOICE_OPTIONS = 255;
export const MAX_LEVELS = 10;

export const emptyTexts = (langs: readonly string[]): Entry[] => langs.map((lang) => ({ lang, text: '' }));

/** Moves an entry of a list; nothing happens outside the list. */
export function moveItem(list: unknown[], from: number, to: number): void {
  if (from < 0 || to < 0 || from >= list.length || to >= list.length || from === to) return;
  const [item] = list.splice(from, 1);
  list.splice(to, 0, item);
}

/** The value a new option takes: the first free letter a–z, then "option-" + (count + 1). */
export function nextOptionValue(options: readonly unknown[]): string {
  const used = new Set(options.map((o) => (isObject(o) ? o.value : undefined)));
  for (let c = 97; c <= 122; c++) {
    const letter = String.fromCharCode(c);
    if (!used.has(letter)) return letter;
  }
  return `option-${options.length + 1}`;
}

/** prefix + the lowest n from 1 that is not used. */
export function nextFreeName(prefix: string, used: Iterable<unknown>): string {
  const taken = new Set(used);
  let n = 1;
  while (taken.has(prefix + n)) n++;
  return prefix + n;
}

/** Default points of L levels: 0 at the bottom, 100 at the top, evenly between. */
export function defaultPoints(levels: number): number[] {
  return Array.from({ length: levels }, (_v, i) => Math.round((i * 100) / Math.max(1, levels - 1)));
}

function list(holder: Obj, name: string): unknown[] {
  const v = holder[name];
  if (Array.isArray(v)) return v;
  const fresh: unknown[] = [];
  holder[name] = fresh;
  return fresh;
}

function content(node: Obj): Obj {
  if (!isObject(node.content)) node.content = {};
  return node.content as Obj;
}

// ---------------------------------------------------------------------------
// Quiz.

export function addQuizQuestion(node: Obj, langs: readonly string[]): void {
  list(content(node), 'items').push({
    question: emptyTexts(langs),
    options: [
      { value: 'a', label: emptyTexts(langs), correct: false },
      { value: 'b', label: emptyTexts(langs), correct: true },
    ],
  });
}

export function addQuizOption(question: Obj, langs: readonly string[]): void {
  const options = list(question, 'options');
  options.push({ value: nextOptionValue(options), label: emptyTexts(langs), correct: false });
}

/** Makes one option the only correct one of its question. */
export function setCorrect(question: Obj, index: number): void {
  list(question, 'options').forEach((o, i) => {
    if (isObject(o)) o.correct = i === index;
  });
}

// ---------------------------------------------------------------------------
// Form.

export function addFormField(node: Obj, langs: readonly string[]): void {
  const items = list(content(node), 'items');
  const key = nextFreeName('field-', items.map((f) => (isObject(f) ? f.key : undefined)));
  items.push({ key, type: 'text-line', label: emptyTexts(langs) });
}

export function addFormOption(field: Obj, langs: readonly string[]): void {
  const options = list(field, 'options');
  options.push({ value: nextOptionValue(options), label: emptyTexts(langs) });
}

const OPTION_TYPES = new Set(['radio', 'check', 'select']);

/** Option types drop the word bounds and get two options when they have fewer; text types drop the options. */
export function setFieldType(field: Obj, type: string, langs: readonly string[]): void {
  field.type = type;
  if (OPTION_TYPES.has(type)) {
    delete field['min-words'];
    delete field['max-words'];
    const options = field.options;
    if (!Array.isArray(options) || options.length < 2) {
      field.options = [
        { value: 'a', label: emptyTexts(langs) },
        { value: 'b', label: emptyTexts(langs) },
      ];
    }
  } else {
    delete field.options;
  }
}

/** A word bound from a number input: empty removes it, a number is stored as max(1, rounded). */
export function setWordBound(field: Obj, name: 'min-words' | 'max-words', value: number | null): void {
  if (value === null) delete field[name];
  else field[name] = Math.max(1, Math.round(value));
}

// ---------------------------------------------------------------------------
// Judgements.

/** Rebuilds an object with one member renamed in place; false when the new name is taken. */
export function renameMember(holder: Obj, oldName: string, newName: string): Obj | null {
  if (oldName === newName) return holder;
  if (Object.prototype.hasOwnProperty.call(holder, newName)) return null;
  const out: Obj = {};
  for (const [k, v] of Object.entries(holder)) out[k === oldName ? newName : k] = v;
  return out;
}

/** Renames a state field (or a choice option) keeping its place; refused when the name is taken. */
export function renameIn(holder: Obj, name: 'state' | 'criteria', oldName: string, newName: string): boolean {
  const current = holder[name];
  if (!isObject(current)) return false;
  const next = renameMember(current, oldName, newName);
  if (next === null) return false;
  holder[name] = next;
  return true;
}

/** Moves a member of an object one place, keeping the others' order. */
export function moveMember(holder: Obj, name: string, from: number, to: number): void {
  const current = holder[name];
  if (!isObject(current)) return;
  const entries = Object.entries(current);
  moveItem(entries, from, to);
  holder[name] = Object.fromEntries(entries);
}

/** Text ↔ list of texts: a text becomes a one-entry list; a list is joined with line breaks. */
export function setStateList(node: Obj, field: string, asList: boolean): void {
  const state = content(node).state;
  if (!isObject(state)) return;
  const v = state[field];
  if (asList) state[field] = Array.isArray(v) ? v : [typeof v === 'string' ? v : ''];
  else state[field] = Array.isArray(v) ? v.filter((e) => typeof e === 'string').join('\n') : typeof v === 'string' ? v : '';
}

export function addStateField(node: Obj): void {
  const c = content(node);
  if (!isObject(c.state)) c.state = {};
  const state = c.state as Obj;
  state[nextFreeName('field-', Object.keys(state))] = '';
}

export function addJudgeQuestion(node: Obj, type: string): void {
  const items = list(content(node), 'items');
  const key = nextFreeName('question-', items.map((q) => (isObject(q) ? q.key : undefined)));
  const q: Obj = { key, instructions: '' };
  if (type === 'choice') q.criteria = { yes: null, no: null, unclear: null };
  if (type === 'score') q.criteria = ['', '', ''];
  items.push(q);
}

export function addChoiceOption(question: Obj): boolean {
  if (!isObject(question.criteria)) question.criteria = {};
  const criteria = question.criteria as Obj;
  if (Object.keys(criteria).length >= MAX_CHOICE_OPTIONS) return false;
  criteria[nextFreeName('option-', Object.keys(criteria))] = '';
  return true;
}

/** Points per level on: the defaults; off: no points. */
export function setPointsOn(question: Obj, on: boolean): void {
  if (!on) {
    delete question.points;
    return;
  }
  const levels = Array.isArray(question.criteria) ? question.criteria.length : 0;
  question.points = defaultPoints(levels);
}

export function addLevel(question: Obj): boolean {
  const levels = list(question, 'criteria');
  if (levels.length >= MAX_LEVELS) return false;
  levels.push('');
  if (Array.isArray(question.points)) {
    const numbers = question.points.filter((p): p is number => typeof p === 'number');
    question.points.push(Math.max(0, ...numbers));
  }
  return true;
}

/** Moves a level with its points. */
export function moveLevel(question: Obj, from: number, to: number): void {
  moveItem(list(question, 'criteria'), from, to);
  if (Array.isArray(question.points)) moveItem(question.points, from, to);
}

/** Removes a level with its points, only while more than two remain. */
export function removeLevel(question: Obj, index: number): boolean {
  const levels = list(question, 'criteria');
  if (levels.length <= 2 || index < 0 || index >= levels.length) return false;
  levels.splice(index, 1);
  if (Array.isArray(question.points) && index < question.points.length) question.points.splice(index, 1);
  return true;
}

// ---------------------------------------------------------------------------
// Sections.

/** The section choice of the header: 1 (when not declared), empty or 0 removes `section`. */
export function setSection(node: Obj, value: number | null, declared: readonly number[]): void {
  if (value === null || !Number.isFinite(value)) {
    delete node.section;
    return;
  }
  const n = Math.max(1, Math.round(value));
  if (n === 1 && !declared.includes(1)) delete node.section;
  else node.section = n;
}
