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
  return courseSlots(plainOf(course)).map(({ path, translated, list }) => ({ path, translated, list }));
}

/** The inventory of loose nodes (their paths start at the node). */
export function nodesTextInventory(nodes: readonly unknown[]): TextEntry[] {
  const out: Slot[] = [];
  for (const n of plainOf(nodes)) nodeSlots(n, out);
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
// immer draft) and tells whether it did anything. They read a plain snapshot,
// build the changed lists and write back only the members that changed, so that
// a draft never proxies the whole course.

/** A plain view of a value that may be an immer draft. */
export function plainOf<T>(value: T): T {
  return isDraft(value) ? current(value) : value;
}

/** A list function gives back the same list when it changes nothing. */
type ListFn = (list: unknown[], translated: boolean) => unknown[];

/** A copy of an object with one member replaced where it stands (or appended). */
export function withMember(holder: Obj, name: string, value: unknown): Obj {
  // Spread and a computed key both define own members, so a field named `__proto__` stays a field.
  return { ...holder, [name]: value };
}

function mapList(holder: unknown, name: string, translated: boolean, fn: ListFn): unknown {
  if (!isObject(holder)) return holder;
  const list = holder[name];
  if (!Array.isArray(list)) return holder;
  const next = fn(list, translated);
  return next === list ? holder : withMember(holder, name, next);
}

function mapEach(holder: unknown, name: string, f: (item: unknown) => unknown): unknown {
  if (!isObject(holder)) return holder;
  const list = holder[name];
  if (!Array.isArray(list)) return holder;
  let changed = false;
  const next = list.map((item) => {
    const n = f(item);
    if (n !== item) changed = true;
    return n;
  });
  return changed ? withMember(holder, name, next) : holder;
}

function mapNodeTexts(node: unknown, fn: ListFn): unknown {
  if (!isObject(node) || typeof node.id !== 'string') return node;
  const out = mapList(node, 'title', true, fn) as Obj;
  const content = out.content;
  let next: unknown = content;
  switch (nodeType(node)) {
    case 'static-md':
    case 'static-html':
      next = mapList(content, 'item', true, fn);
      break;
    case 'dynamic-md':
    case 'dynamic-html':
      next = mapList(content, 'prompt', false, fn);
      break;
    case 'quiz':
      next = mapEach(content, 'items', (q) => {
        let r = mapList(q, 'question', true, fn);
        r = mapEach(r, 'options', (o) => mapList(o, 'label', true, fn));
        return mapList(r, 'feedback', true, fn);
      });
      break;
    case 'form':
      next = mapEach(mapList(content, 'instructions', true, fn), 'items', (f) =>
        mapEach(mapList(f, 'label', true, fn), 'options', (o) => mapList(o, 'label', true, fn)),
      );
      break;
    case 'bool':
      next = mapList(mapList(mapList(content, 'question', true, fn), 'yes-label', true, fn), 'no-label', true, fn);
      break;
    default:
      break;
  }
  return next === content ? out : withMember(out, 'content', next);
}

function mapInfoTexts(info: Obj, fn: ListFn): Obj {
  let out = mapList(info, 'title', true, fn) as Obj;
  out = mapList(out, 'description', true, fn) as Obj;
  return mapEach(out, 'sections', (s) => mapList(s, 'title', true, fn)) as Obj;
}

/** Apply a list function to every inventory entry and write back the changed info and nodes. */
function updateTexts(course: unknown, plain: Obj, fn: ListFn, infoChange: (info: Obj) => Obj): void {
  if (!isObject(course)) return;
  const info = plain.info;
  if (isObject(info)) course.info = infoChange(mapInfoTexts(info, fn));
  const nodes = plain.nodes;
  if (!Array.isArray(nodes)) return;
  let changed = false;
  const next = nodes.map((n) => {
    const m = mapNodeTexts(n, fn);
    if (m !== n) changed = true;
    return m;
  });
  if (changed) course.nodes = next;
}

function plainCourse(course: unknown): Obj | undefined {
  const plain = plainOf(course);
  return isObject(plain) && isObject(plain.info) ? plain : undefined;
}

const hasLang = (list: readonly unknown[], code: string): boolean => list.some((e) => member(e, 'lang') === code);

/** Add a language: listed in `other-languages`, an empty entry in every translated text that lacks one. */
export function addLanguage(course: unknown, code: string): boolean {
  const plain = plainCourse(course);
  if (!plain || typeof code !== 'string' || !LANG_CODE_RE.test(code)) return false;
  const info = plain.info as Obj;
  if (info['source-language'] === code) return false;
  const others = info['other-languages'];
  if (others !== undefined && !Array.isArray(others)) return false;
  if (Array.isArray(others) && others.includes(code)) return false;
  updateTexts(
    course,
    plain,
    (list, translated) => (translated && !hasLang(list, code) ? [...list, { lang: code, text: '' }] : list),
    (i) => withMember(i, 'other-languages', [...(Array.isArray(others) ? others : []), code]),
  );
  return true;
}

/** Remove a language that is not the source: from `other-languages` and from every text, prompts included. */
export function removeLanguage(course: unknown, code: string): boolean {
  const plain = plainCourse(course);
  if (!plain || typeof code !== 'string' || code === '') return false;
  const info = plain.info as Obj;
  if (info['source-language'] === code) return false;
  const others = info['other-languages'];
  updateTexts(
    course,
    plain,
    (list) => (hasLang(list, code) ? list.filter((e) => member(e, 'lang') !== code) : list),
    (i) => (Array.isArray(others) && others.includes(code) ? withMember(i, 'other-languages', others.filter((l) => l !== code)) : i),
  );
  return true;
}

/** Rename a language everywhere: source, `other-languages` and every text's entries, prompts included. */
export function renameLanguage(course: unknown, oldCode: string, newCode: string): boolean {
  const plain = plainCourse(course);
  if (!plain || typeof newCode !== 'string' || !LANG_CODE_RE.test(newCode) || newCode === oldCode) return false;
  const info = plain.info as Obj;
  const others = info['other-languages'];
  updateTexts(
    course,
    plain,
    (list) =>
      hasLang(list, oldCode) ? list.map((e) => (isObject(e) && e.lang === oldCode ? withMember(e, 'lang', newCode) : e)) : list,
    (i) => {
      let out = i;
      if (out['source-language'] === oldCode) out = withMember(out, 'source-language', newCode);
      if (Array.isArray(others) && others.includes(oldCode))
        out = withMember(out, 'other-languages', others.map((l) => (l === oldCode ? newCode : l)));
      return out;
    },
  );
  return true;
}

/** Make one of the other languages the source; its entries move to the front of every text. */
export function makeSourceLanguage(course: unknown, code: string): boolean {
  const plain = plainCourse(course);
  const others = plain ? (plain.info as Obj)['other-languages'] : undefined;
  if (!plain || !Array.isArray(others) || typeof code !== 'string' || !others.includes(code)) return false;
  const oldSource = (plain.info as Obj)['source-language'];
  const rest = others.filter((l) => l !== code);
  updateTexts(
    course,
    plain,
    (list) => {
      const front = list.filter((e) => member(e, 'lang') === code);
      if (front.length === 0) return list;
      const next = [...front, ...list.filter((e) => member(e, 'lang') !== code)];
      return next.every((e, i) => e === list[i]) ? list : next;
    },
    (i) =>
      withMember(
        withMember(i, 'source-language', code),
        'other-languages',
        typeof oldSource === 'string' && oldSource !== '' ? [oldSource, ...rest] : rest,
      ),
  );
  return true;
}

// ---------------------------------------------------------------------------
// Reconciling pasted nodes.

/** A deep copy of a JSON value (immer drafts included); own `__proto__` fields stay plain fields. */
export function deepCopy<T>(value: T): T {
  const v: unknown = plainOf(value);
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
  let copies: unknown[];
  try {
    copies = nodes.map((n) => deepCopy(n));
  } catch {
    return nodes.slice(); // too deep to copy; pasting refuses such nodes anyway
  }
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
