// The translatable text inventory of a course, translation coverage, the four
// language operations and the reconciliation of pasted nodes with a course's languages.

import { current, isDraft } from 'immer';
import { LANG_CODE_RE, asArray, asString, courseNodes, isObject, member, nodeType } from './model';

type Obj = Record<string, unknown>;

/** One localized text list of the course. */
export interface TextEntry {
  /** Segments joined by "/": `info/title`, `node:q1/content/items/0/options/1/label`… */
  path: string;
  /** False only for dynamic prompts, which need no translation. */
  translated: boolean;
  /** The list itself (entries may be anything). */
  list: unknown[];
}

/** An inventory entry with the place it lives, so that operations can replace the list. */
interface Slot extends TextEntry {
  holder: Obj;
  name: string;
}

function slot(out: Slot[], holder: unknown, name: string, path: string, translated = true): void {
  if (!isObject(holder)) return;
  const list = member(holder, name);
  if (Array.isArray(list)) out.push({ holder, name, path, translated, list });
}

function nodeSlots(node: unknown, out: Slot[]): void {
  const id = asString(member(node, 'id'));
  if (id === undefined || !isObject(node)) return;
  const base = `node:${id}`;
  slot(out, node, 'title', `${base}/title`);
  const content = member(node, 'content');
  const c = `${base}/content`;
  switch (nodeType(node)) {
    case 'static-md':
    case 'static-html':
      slot(out, content, 'item', `${c}/item`);
      break;
    case 'dynamic-md':
    case 'dynamic-html':
      slot(out, content, 'prompt', `${c}/prompt`, false);
      break;
    case 'quiz':
      asArray(member(content, 'items')).forEach((q, i) => {
        slot(out, q, 'question', `${c}/items/${i}/question`);
        asArray(member(q, 'options')).forEach((o, j) => slot(out, o, 'label', `${c}/items/${i}/options/${j}/label`));
        slot(out, q, 'feedback', `${c}/items/${i}/feedback`);
      });
      break;
    case 'form':
      slot(out, content, 'instructions', `${c}/instructions`);
      asArray(member(content, 'items')).forEach((f, i) => {
        slot(out, f, 'label', `${c}/items/${i}/label`);
        asArray(member(f, 'options')).forEach((o, j) => slot(out, o, 'label', `${c}/items/${i}/options/${j}/label`));
      });
      break;
    case 'bool':
      slot(out, content, 'question', `${c}/question`);
      slot(out, content, 'yes-label', `${c}/yes-label`);
      slot(out, content, 'no-label', `${c}/no-label`);
      break;
    default:
      break;
  }
}

function courseSlots(course: unknown): Slot[] {
  const out: Slot[] = [];
  const info = member(course, 'info');
  slot(out, info, 'title', 'info/title');
  slot(out, info, 'description', 'info/description');
  asArray(member(info, 'sections')).forEach((s, i) => slot(out, s, 'title', `info/sections/${i}/title`));
  for (const n of courseNodes(course)) nodeSlots(n, out);
  return out;
}

/** The localized text lists of a course, in inventory order. */
export function textInventory(course: unknown): TextEntry[] {
  return courseSlots(course).map(({ path, translated, list }) => ({ path, translated, list }));
}

/** The inventory of loose nodes (their paths start at the node). */
export function nodesTextInventory(nodes: readonly unknown[]): TextEntry[] {
  const out: Slot[] = [];
  for (const n of nodes) nodeSlots(n, out);
  return out.map(({ path, translated, list }) => ({ path, translated, list }));
}

const isBlank = (t: unknown): boolean => typeof t !== 'string' || t.trim() === '';

function entryIn(list: readonly unknown[], lang: string): unknown {
  return list.find((e) => member(e, 'lang') === lang);
}

export interface Coverage {
  lang: string;
  /** Number of translated inventory entries. */
  total: number;
  /** Translated entries with no entry in the language, or one whose text is not a text or is blank. */
  missing: TextEntry[];
}

/** For each language, how many translated texts there are and which lack it. */
export function translationCoverage(course: unknown, languages: readonly string[]): Coverage[] {
  const translated = textInventory(course).filter((e) => e.translated);
  return languages.map((lang) => ({
    lang,
    total: translated.length,
    missing: translated.filter((e) => {
      const entry = entryIn(e.list, lang);
      return entry === undefined || isBlank(member(entry, 'text'));
    }),
  }));
}

// ---------------------------------------------------------------------------
// Language operations. Each changes the course in place (a plain object or an
// immer draft) and tells whether it did anything.

function infoOf(course: unknown): Obj | undefined {
  const info = member(course, 'info');
  return isObject(info) ? info : undefined;
}

/** Add a language: listed in `other-languages`, an empty entry in every translated text that lacks one. */
export function addLanguage(course: unknown, code: string): boolean {
  const info = infoOf(course);
  if (!info || typeof code !== 'string' || !LANG_CODE_RE.test(code)) return false;
  if (info['source-language'] === code) return false;
  const others = info['other-languages'];
  if (others !== undefined && !Array.isArray(others)) return false;
  if (Array.isArray(others) && others.includes(code)) return false;
  if (Array.isArray(others)) others.push(code);
  else info['other-languages'] = [code];
  for (const s of courseSlots(course)) {
    if (s.translated && entryIn(s.list, code) === undefined) s.list.push({ lang: code, text: '' });
  }
  return true;
}

/** Remove a language that is not the source: from `other-languages` and from every text, prompts included. */
export function removeLanguage(course: unknown, code: string): boolean {
  const info = infoOf(course);
  if (!info || typeof code !== 'string' || code === '' || info['source-language'] === code) return false;
  const others = info['other-languages'];
  if (Array.isArray(others)) {
    for (let i = others.length - 1; i >= 0; i--) if (others[i] === code) others.splice(i, 1);
  }
  for (const s of courseSlots(course)) {
    for (let i = s.list.length - 1; i >= 0; i--) if (member(s.list[i], 'lang') === code) s.list.splice(i, 1);
  }
  return true;
}

/** Rename a language everywhere: source, `other-languages` and every text's entries, prompts included. */
export function renameLanguage(course: unknown, oldCode: string, newCode: string): boolean {
  const info = infoOf(course);
  if (!info || typeof newCode !== 'string' || !LANG_CODE_RE.test(newCode) || newCode === oldCode) return false;
  if (info['source-language'] === oldCode) info['source-language'] = newCode;
  const others = info['other-languages'];
  if (Array.isArray(others)) others.forEach((l, i) => l === oldCode && (others[i] = newCode));
  for (const s of courseSlots(course)) {
    for (const e of s.list) if (isObject(e) && e.lang === oldCode) e.lang = newCode;
  }
  return true;
}

/** Make one of the other languages the source; its entries move to the front of every text. */
export function makeSourceLanguage(course: unknown, code: string): boolean {
  const info = infoOf(course);
  const others = info?.['other-languages'];
  if (!info || !Array.isArray(others) || typeof code !== 'string' || !others.includes(code)) return false;
  const oldSource = info['source-language'];
  info['source-language'] = code;
  const rest = others.filter((l) => l !== code);
  info['other-languages'] = typeof oldSource === 'string' && oldSource !== '' ? [oldSource, ...rest] : rest;
  for (const s of courseSlots(course)) {
    const front = s.list.filter((e) => member(e, 'lang') === code);
    if (front.length === 0) continue;
    const back = s.list.filter((e) => member(e, 'lang') !== code);
    s.list.splice(0, s.list.length, ...front, ...back);
  }
  return true;
}

// ---------------------------------------------------------------------------
// Reconciling pasted nodes.

/** A deep copy of a JSON value (immer drafts included); own `__proto__` fields stay plain fields. */
export function deepCopy<T>(value: T): T {
  const v: unknown = isDraft(value) ? current(value) : value;
  if (Array.isArray(v)) return v.map((e) => deepCopy(e)) as T;
  if (isObject(v)) {
    const out: Obj = {};
    for (const k of Object.keys(v)) {
      Object.defineProperty(out, k, { value: deepCopy(v[k]), enumerable: true, writable: true, configurable: true });
    }
    return out as T;
  }
  return v as T;
}

function sameLanguages(a: readonly string[], b: readonly string[]): boolean {
  return a.length === b.length && a.every((l, i) => l === b[i]);
}

/**
 * Nodes from a course with the languages `from`, made to fit a course with the
 * languages `to`: one entry per target language, the first filled from the best
 * source text, entries of other languages dropped. Unchanged nodes are returned
 * as they are when nothing needs doing.
 */
export function reconcileLanguages(
  nodes: readonly unknown[],
  from: readonly string[],
  to: readonly string[],
): unknown[] {
  if (to.length === 0 || sameLanguages(from, to)) return nodes.slice();
  const copies = nodes.map((n) => deepCopy(n));
  const slots: Slot[] = [];
  for (const n of copies) nodeSlots(n, slots);
  const firstSource = from[0];
  for (const s of slots) {
    const list = s.list;
    const fallback =
      (firstSource !== undefined ? entryIn(list, firstSource) : undefined) ??
      list.find((e) => !isBlank(member(e, 'text'))) ??
      list[0];
    const fallbackText = asString(member(fallback, 'text')) ?? '';
    const next: unknown[] = [];
    to.forEach((lang, k) => {
      const have = entryIn(list, lang);
      if (have !== undefined) next.push(have);
      else if (k === 0) next.push({ lang, text: fallbackText });
      else if (s.translated) next.push({ lang, text: '' });
    });
    s.holder[s.name] = next;
  }
  return copies;
}
