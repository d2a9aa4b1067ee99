// Progress record: the keys each node produces (key catalogue, scales, range texts,
// operators and defaults), routing (first and next node) and writing a node's keys.
// Conditions, placeholders and judgement keys live beside it and are re-exported here.

import {
  asArray,
  asString,
  courseEdges,
  courseNodes,
  findNode,
  isObject,
  member,
  nodeId,
  nodeType,
  pickText,
  sourceLanguage,
  type Comparison,
  type Operator,
} from './model';
import { holds, type ProgressRecord } from './conditions';
import { roundHalfAway } from './judgement';

export * from './conditions';
export * from './placeholders';
export * from './judgement';

// ---------------------------------------------------------------------------
// Key catalogue.

export const SCALES = ['text', 'count', 'percent', 'option', 'list', 'bool', 'level', 'unit', 'points'] as const;
export type Scale = (typeof SCALES)[number];

export interface KeyEntry {
  /** The full key, `<node-id>.<name>`. */
  key: string;
  /** The producing node's id. */
  node: string;
  scale: Scale;
  /** The AI produces the value (dynamic and judgement keys). */
  ai: boolean;
  label: string;
  options?: string[];
  max?: number;
  levels?: number;
}

function entry(
  id: string,
  name: string,
  scale: Scale,
  ai: boolean,
  label: string,
  extra: Partial<Pick<KeyEntry, 'options' | 'max' | 'levels'>> = {},
): KeyEntry {
  return { key: `${id}.${name}`, node: id, scale, ai, label, ...extra };
}

function optionValues(options: unknown): string[] {
  const out: string[] = [];
  for (const o of asArray(options)) {
    const v = member(o, 'value');
    if (typeof v === 'string') out.push(v);
    else if (typeof v === 'number' || typeof v === 'boolean') out.push(String(v));
  }
  return out;
}

function judgeLabel(q: unknown, key: string): string {
  const instructions = member(q, 'instructions');
  return typeof instructions === 'string' ? instructions : key;
}

/** The keys one node produces, labels in the given language. Teaching nodes and unreadable nodes give none. */
export function nodeKeyCatalogue(node: unknown, lang: string): KeyEntry[] {
  const id = nodeId(node);
  const type = nodeType(node);
  if (id === undefined || type === undefined) return [];
  const content = member(node, 'content');
  const items = asArray(member(content, 'items'));
  const out: KeyEntry[] = [];
  switch (type) {
    case 'static-md':
    case 'static-html':
      break;
    case 'dynamic-md':
    case 'dynamic-html':
      out.push(entry(id, 'text', 'text', true, 'text'));
      break;
    case 'quiz': {
      const n = items.length;
      out.push(entry(id, 'score', 'count', false, 'score', { max: n }));
      out.push(entry(id, 'total', 'count', false, 'total', { max: n }));
      out.push(entry(id, 'percent', 'percent', false, 'percent', { max: 100 }));
      for (const q of items) {
        const key = asString(member(q, 'key'));
        if (key === undefined) continue;
        const label = pickText(member(q, 'question'), lang) || key;
        out.push(entry(id, key, 'option', false, label, { options: optionValues(member(q, 'options')) }));
      }
      break;
    }
    case 'form':
      for (const f of items) {
        const key = asString(member(f, 'key'));
        if (key === undefined) continue;
        const label = pickText(member(f, 'label'), lang) || key;
        const ft = member(f, 'type');
        if (ft === 'check') out.push(entry(id, key, 'list', false, label, { options: optionValues(member(f, 'options')) }));
        else if (ft === 'radio' || ft === 'select')
          out.push(entry(id, key, 'option', false, label, { options: optionValues(member(f, 'options')) }));
        else out.push(entry(id, key, 'text', false, label));
      }
      break;
    case 'bool':
      out.push(entry(id, 'answer', 'bool', false, 'answer'));
      break;
    case 'choice':
      for (const q of items) {
        const key = asString(member(q, 'key'));
        if (key === undefined) continue;
        const criteria = member(q, 'criteria');
        const options = isObject(criteria) ? Object.keys(criteria) : [];
        out.push(entry(id, key, 'option', true, judgeLabel(q, key), { options }));
        out.push(entry(id, `${key}-confidence`, 'unit', true, `${key}-confidence`));
      }
      break;
    case 'score': {
      let anyPoints = false;
      for (const q of items) {
        const key = asString(member(q, 'key'));
        if (key === undefined) continue;
        const criteria = member(q, 'criteria');
        const levels = Array.isArray(criteria) ? criteria.length : 0;
        out.push(entry(id, key, 'level', true, judgeLabel(q, key), { levels }));
        out.push(entry(id, `${key}-confidence`, 'unit', true, `${key}-confidence`));
        const points = member(q, 'points');
        if (Array.isArray(points)) {
          anyPoints = true;
          let max = 0;
          for (const p of points) if (typeof p === 'number' && p > max) max = p;
          out.push(entry(id, `${key}-points`, 'points', true, `${key}-points`, { max }));
        }
      }
      if (anyPoints) {
        out.push(entry(id, 'total', 'points', true, 'total'));
        out.push(entry(id, 'percent', 'percent', true, 'percent', { max: 100 }));
      }
      break;
    }
    case 'noul':
      for (const q of items) {
        const key = asString(member(q, 'key'));
        if (key === undefined) continue;
        out.push(entry(id, key, 'unit', true, judgeLabel(q, key)));
      }
      break;
  }
  return out;
}

/** The keys a course produces, over all nodes in node order. */
export function keyCatalogue(course: unknown, lang: string): KeyEntry[] {
  return courseNodes(course).flatMap((n) => nodeKeyCatalogue(n, lang));
}

const NUMERIC_OPERATORS: readonly Operator[] = ['gte', 'gt', 'lte', 'lt', 'eq', 'ne'];

export const SCALE_OPERATORS: Readonly<Record<Scale, readonly Operator[]>> = {
  percent: NUMERIC_OPERATORS,
  unit: NUMERIC_OPERATORS,
  level: NUMERIC_OPERATORS,
  count: NUMERIC_OPERATORS,
  points: NUMERIC_OPERATORS,
  option: ['eq', 'ne'],
  list: ['contains', 'not-contains'],
  bool: ['eq', 'ne'],
  text: ['contains', 'not-contains', 'eq', 'ne'],
};

/** The operators a scale offers, the default first. An unknown scale offers those of `text`. */
export function operatorsFor(scale: unknown): readonly Operator[] {
  return typeof scale === 'string' && Object.prototype.hasOwnProperty.call(SCALE_OPERATORS, scale)
    ? SCALE_OPERATORS[scale as Scale]
    : SCALE_OPERATORS.text;
}

const levelsOf = (e: KeyEntry): number => (typeof e.levels === 'number' && Number.isFinite(e.levels) ? e.levels : 0);

/** The value a new comparison on the entry starts with. */
export function defaultValue(e: KeyEntry): string | number | boolean {
  switch (e.scale) {
    case 'percent':
      return 70;
    case 'unit':
      return 0.5;
    case 'level':
      return Math.max(0, levelsOf(e) - 2);
    case 'count':
    case 'points':
      return 1;
    case 'option':
    case 'list':
      return e.options?.[0] ?? '';
    case 'bool':
      return true;
    default:
      return '';
  }
}

/** The range text shown next to a key: "0–100", "0–1", "a | b", "[a, b]", "true | false", "text"… */
export function rangeText(e: KeyEntry): string {
  switch (e.scale) {
    case 'percent':
      return '0–100';
    case 'unit':
      return '0–1';
    case 'level':
      return `0–${Math.max(0, levelsOf(e) - 1)}`;
    case 'count':
      return typeof e.max === 'number' ? `0–${e.max}` : '#';
    case 'points':
      return typeof e.max === 'number' ? `0–${e.max}` : 'pts';
    case 'option':
      return (e.options ?? []).join(' | ');
    case 'list':
      return `[${(e.options ?? []).join(', ')}]`;
    case 'bool':
      return 'true | false';
    default:
      return 'text';
  }
}

/** A new comparison from a catalogue: its first entry, first operator and default value. */
export function defaultComparison(catalogue: readonly KeyEntry[]): Comparison {
  const first = catalogue[0];
  if (!first) return { key: '', operator: 'eq', value: '' };
  return { key: first.key, operator: operatorsFor(first.scale)[0], value: defaultValue(first) };
}

/**
 * The condition of an edge drawn before an existing fallback, from the first key
 * the source node produces (labels in the source language); nothing when it produces none.
 */
export function defaultEdgeCondition(course: unknown, id: string): Comparison | undefined {
  const node = findNode(course, id);
  const first = nodeKeyCatalogue(node, sourceLanguage(course))[0];
  if (!first) return undefined;
  const key = first.key;
  switch (first.scale) {
    case 'bool':
      return { key, operator: 'eq', value: true };
    case 'option':
      if (first.options && first.options.length > 0) return { key, operator: 'eq', value: first.options[0] };
      break;
    case 'percent':
      return { key, operator: 'gte', value: 70 };
    case 'unit':
      return { key, operator: 'gte', value: 0.5 };
    case 'level':
      return { key, operator: 'gte', value: Math.max(0, levelsOf(first) - 2) };
    case 'count':
    case 'points':
      return { key, operator: 'gte', value: 1 };
    default:
      break;
  }
  return { key, operator: 'contains', value: '' };
}

// ---------------------------------------------------------------------------
// Routing.

/** `info.start` when it names a node; else the first node that no edge leads to; else the first node. */
export function firstNodeId(course: unknown): string | undefined {
  const ids: string[] = [];
  for (const n of courseNodes(course)) {
    const id = nodeId(n);
    if (id !== undefined) ids.push(id);
  }
  if (ids.length === 0) return undefined;
  const start = member(member(course, 'info'), 'start');
  if (typeof start === 'string' && ids.includes(start)) return start;
  const targets = new Set<unknown>(courseEdges(course).map((e) => member(e, 'to')));
  return ids.find((id) => !targets.has(id)) ?? ids[0];
}

/** The index in `edges` of the first edge leaving the node whose condition holds, or −1. */
export function takenEdgeIndex(course: unknown, id: string, record: ProgressRecord): number {
  const edges = courseEdges(course);
  for (let i = 0; i < edges.length; i++) {
    const e = edges[i];
    if (member(e, 'from') === id && holds(member(e, 'when'), record)) return i;
  }
  return -1;
}

/** The node the first holding edge leaving `id` leads to; undefined when none holds (the course ends). */
export function nextNodeId(course: unknown, id: string, record: ProgressRecord): string | undefined {
  const i = takenEdgeIndex(course, id, record);
  return i < 0 ? undefined : asString(member(courseEdges(course)[i], 'to'));
}

// ---------------------------------------------------------------------------
// Writing keys.

/** A new record in which the node's keys are replaced as a whole by `keys`. */
export function writeNodeKeys(
  record: ProgressRecord,
  id: string,
  keys: Readonly<Record<string, unknown>>,
): Record<string, unknown> {
  const prefix = `${id}.`;
  const out: Record<string, unknown> = {};
  const put = (k: string, v: unknown): void => {
    Object.defineProperty(out, k, { value: v, enumerable: true, writable: true, configurable: true });
  };
  if (isObject(record)) for (const [k, v] of Object.entries(record)) if (!k.startsWith(prefix)) put(k, v);
  if (isObject(keys)) for (const [k, v] of Object.entries(keys)) put(k, v);
  return out;
}

/** score ÷ total × 100 as a whole number, halves up; 0 when total is 0. */
export function quizPercent(score: number, total: number): number {
  if (!(total > 0)) return 0;
  return roundHalfAway((score / total) * 100, 0);
}

/**
 * The keys of a quiz answered with `choices` (per question the index of the option
 * picked, or null): score, total, percent, and each keyed question's option value
 * (the empty text when none was picked).
 */
export function quizKeys(node: unknown, choices: readonly (number | null | undefined)[]): Record<string, string | number> {
  const id = nodeId(node) ?? '';
  const items = asArray(member(member(node, 'content'), 'items'));
  const keys: Record<string, string | number> = {};
  let score = 0;
  const perQuestion: [string, string][] = [];
  items.forEach((q, i) => {
    const options = asArray(member(q, 'options'));
    const c = choices[i];
    const picked = typeof c === 'number' && Number.isInteger(c) && c >= 0 ? options[c] : undefined;
    if (picked !== undefined && member(picked, 'correct') === true) score += 1;
    const key = asString(member(q, 'key'));
    if (key !== undefined) {
      const v = member(picked, 'value');
      perQuestion.push([key, typeof v === 'string' ? v : '']);
    }
  });
  keys[`${id}.score`] = score;
  keys[`${id}.total`] = items.length;
  keys[`${id}.percent`] = quizPercent(score, items.length);
  for (const [k, v] of perQuestion) keys[`${id}.${k}`] = v;
  return keys;
}
