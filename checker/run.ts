// The state of one rules-pass run, shared by its steps, and the two record checks
// every step uses: the object fields check and the localized list check.

import { isObject, LANG_CODE_RE, type NodeType } from '../course/model';
import { Collector } from './problem';
import { render, renderNames, typeName } from './notation';

export function has(obj: Record<string, unknown>, name: string): boolean {
  return Object.prototype.hasOwnProperty.call(obj, name);
}

const BLANK = /^\p{White_Space}*$/u;

/** Blank: empty or only white space (the Unicode White_Space characters). */
export function isBlank(text: string): boolean {
  return BLANK.test(text);
}

export function isWhole(value: unknown): value is number {
  return typeof value === 'number' && Number.isInteger(value);
}

/** A node as the run registered it, with what its content check handed back. */
export interface Registered {
  id: string;
  type: NodeType;
  node: Record<string, unknown>;
  /** Names of the keys it produces (`<id>.<name>`). */
  produced: string[];
  placeholderTexts: string[];
  /** Score question key → number of levels. */
  scoreLevels: Map<string, number>;
  /** Quiz only: the index of the correct option of each sound question. */
  correctSlots: number[];
  /** A dynamic node's `content.from` when it is a text, as written. */
  from?: string;
}

export interface OutEdge {
  index: number;
  to: string;
  /** Whether the edge has a `when` member (a null `when` counts as conditional). */
  conditional: boolean;
}

/** A comparison that passed its key check, read by the graph and data-flow checks. */
export interface RecordedComparison {
  reader: string;
  key: string;
  where: string;
  value: unknown;
  edge: number;
}

export class Run {
  readonly out = new Collector();
  /** Course languages: the valid source language, then the accepted other languages. */
  languages: string[] = [];
  /** `info.start` when it passed its check. */
  start: string | undefined;
  readonly sections = new Set<number>();
  /** Language → the wheres of the lists that lack it, in the order found. */
  readonly gaps = new Map<string, string[]>();
  readonly nodes = new Map<string, Registered>();
  /** Ids in the order of their first appearance. */
  readonly order: string[] = [];
  /** Key → id of the producing node. */
  readonly keyMap = new Map<string, string>();
  readonly outgoing = new Map<string, OutEdge[]>();
  readonly comparisons: RecordedComparison[] = [];

  register(r: Registered): void {
    if (!this.nodes.has(r.id)) this.order.push(r.id);
    this.nodes.set(r.id, r);
    for (const name of r.produced) this.keyMap.set(r.id + '.' + name, r.id);
  }

  registered(): Registered[] {
    return this.order.map((id) => this.nodes.get(id) as Registered);
  }
}

/**
 * Checks that a value is an object with the required fields and nothing beyond the
 * allowed ones. Returns false (after reporting) only when it is not an object.
 */
export function objectFields(
  run: Run,
  value: unknown,
  where: string,
  required: readonly string[],
  optional: readonly string[] = [],
): value is Record<string, unknown> {
  if (!isObject(value)) {
    run.out.error(where, 'not-object', { type: typeName(value) });
    return false;
  }
  for (const key of required) if (!has(value, key)) run.out.error(where, 'missing-field', { key });
  for (const key of Object.keys(value)) {
    if (!required.includes(key) && !optional.includes(key)) run.out.error(where, 'unknown-field', { key });
  }
  return true;
}

/**
 * Checks a list of {lang, text} entries. `declared` and `required` are the course
 * languages, or empty for texts that may be in any language (dynamic prompts).
 */
export function checkLocalized(
  run: Run,
  value: unknown,
  where: string,
  label: string,
  declared: readonly string[],
  required: readonly string[],
): void {
  if (!Array.isArray(value) || value.length === 0) {
    run.out.error(where, 'localized-list', { label });
    return;
  }
  const seen = new Set<string>();
  for (let i = 0; i < value.length; i++) {
    const entry: unknown = value[i];
    if (!isObject(entry)) {
      run.out.error(`${where}[${i}]`, 'localized-entry');
      continue;
    }
    let extra: string[] | undefined;
    for (const k of Object.keys(entry)) if (k !== 'lang' && k !== 'text') (extra ??= []).push(k);
    if (extra) run.out.error(`${where}[${i}]`, 'unknown-fields', { fields: renderNames(extra) });
    const lang = entry.lang;
    if (typeof lang !== 'string' || !LANG_CODE_RE.test(lang)) {
      run.out.error(`${where}[${i}]`, 'lang-code-example', { value: render(lang) });
    } else {
      if (seen.has(lang)) run.out.error(`${where}[${i}]`, 'lang-twice', { lang });
      seen.add(lang);
      if (declared.length > 0 && !declared.includes(lang)) run.out.warn(`${where}[${i}]`, 'lang-undeclared', { lang });
    }
    const text = entry.text;
    if (typeof text !== 'string') run.out.error(`${where}[${i}]`, 'text-string');
    else if (isBlank(text)) run.out.warn(`${where}[${i}]`, 'text-empty', { label });
  }
  if (required.length === 0) return;
  if (!seen.has(required[0])) run.out.error(where, 'source-missing', { lang: required[0] });
  for (const lang of required.slice(1)) {
    if (seen.has(lang)) continue;
    const list = run.gaps.get(lang);
    if (list) list.push(where);
    else run.gaps.set(lang, [where]);
  }
}
