// Edge conditions: evaluation against a progress record (`holds`), value conversions,
// operator symbols and opposites, inversion and the one-line text of a condition.

import { isObject, type Operator } from './model';

/** A progress record: key `<node-id>.<name>` → value. Absent and null are the same. */
export type ProgressRecord = Readonly<Record<string, unknown>>;

export const OPERATOR_SYMBOL: Readonly<Record<Operator, string>> = {
  eq: '=',
  ne: '≠',
  gt: '>',
  gte: '≥',
  lt: '<',
  lte: '≤',
  contains: '∋',
  'not-contains': '∌',
};

export const OPPOSITE_OPERATOR: Readonly<Record<Operator, Operator>> = {
  eq: 'ne',
  ne: 'eq',
  gt: 'lte',
  gte: 'lt',
  lt: 'gte',
  lte: 'gt',
  contains: 'not-contains',
  'not-contains': 'contains',
};

const hasOwn = (o: object, k: string): boolean => Object.prototype.hasOwnProperty.call(o, k);

function isKnownOperator(op: unknown): op is Operator {
  return typeof op === 'string' && hasOwn(OPERATOR_SYMBOL, op);
}

/**
 * The text form of a value: a text as it is, a number in its shortest round-trip
 * form, a boolean as true/false, a list as its elements' text forms joined by ",".
 * Null gives "null"; other objects their JSON text.
 */
export function textForm(value: unknown): string {
  switch (typeof value) {
    case 'string':
      return value;
    case 'number':
      return String(value);
    case 'boolean':
      return value ? 'true' : 'false';
    case 'undefined':
      return '';
    default:
      break;
  }
  if (value === null) return 'null';
  if (Array.isArray(value)) return value.map(textForm).join(',');
  try {
    return JSON.stringify(value) ?? '';
  } catch {
    return '';
  }
}

/** ECMAScript ToNumber: texts trimmed, blank is 0, hex/octal/binary and Infinity accepted; lists via their text form. */
export function toNumber(value: unknown): number {
  switch (typeof value) {
    case 'number':
      return value;
    case 'boolean':
      return value ? 1 : 0;
    case 'string':
      return Number(value);
    default:
      break;
  }
  if (value === null) return 0;
  if (Array.isArray(value)) return Number(textForm(value));
  return NaN;
}

/** Neither the empty text, nor null, nor a list, and its number is not NaN. */
export function isNumericLike(value: unknown): boolean {
  if (value === '' || value === null || value === undefined || Array.isArray(value)) return false;
  return !Number.isNaN(toNumber(value));
}

/** Truth value: false, 0, NaN, the empty text and null are false; everything else (lists included) is true. */
export function truthy(value: unknown): boolean {
  if (value === null || value === undefined || value === false || value === '') return false;
  if (typeof value === 'number') return value !== 0 && !Number.isNaN(value);
  return true;
}

/** The `eq` rule between a stored value and a compared value. */
export function valuesEqual(stored: unknown, value: unknown): boolean {
  if (typeof stored === 'boolean' || typeof value === 'boolean') return truthy(stored) === truthy(value);
  if (isNumericLike(stored) && isNumericLike(value)) return toNumber(stored) === toNumber(value);
  return textForm(stored) === textForm(value);
}

function containsValue(stored: unknown, value: unknown): boolean {
  if (Array.isArray(stored)) return stored.some((e) => valuesEqual(e, value));
  return textForm(stored).toLowerCase().includes(textForm(value).toLowerCase());
}

function numeric(stored: unknown, value: unknown, test: (a: number, b: number) => boolean): boolean {
  const a = toNumber(stored);
  const b = toNumber(value);
  if (Number.isNaN(a) || Number.isNaN(b)) return false;
  return test(a, b);
}

/** Whether a single comparison holds on the record. */
export function comparisonHolds(comparison: unknown, record: ProgressRecord): boolean {
  const key = isObject(comparison) ? comparison.key : undefined;
  const operator = isObject(comparison) ? comparison.operator : undefined;
  if (!isKnownOperator(operator) || typeof key !== 'string') return false;
  if (!isObject(record) || !hasOwn(record, key)) return false;
  const stored = record[key];
  if (stored === null || stored === undefined) return false;
  const value = (comparison as Record<string, unknown>).value;
  switch (operator) {
    case 'eq':
      return valuesEqual(stored, value);
    case 'ne':
      return !valuesEqual(stored, value);
    case 'gt':
      return numeric(stored, value, (a, b) => a > b);
    case 'gte':
      return numeric(stored, value, (a, b) => a >= b);
    case 'lt':
      return numeric(stored, value, (a, b) => a < b);
    case 'lte':
      return numeric(stored, value, (a, b) => a <= b);
    case 'contains':
      return containsValue(stored, value);
    case 'not-contains':
      return !containsValue(stored, value);
  }
}

function holdsInner(condition: unknown, record: ProgressRecord): boolean {
  if (condition === undefined || condition === null) return true;
  if (isObject(condition)) {
    const all = condition.and;
    if (Array.isArray(all)) return all.every((c) => holdsInner(c, record));
    const any = condition.or;
    if (Array.isArray(any)) return any.some((c) => holdsInner(c, record));
  }
  return comparisonHolds(condition, record);
}

/**
 * Whether a condition holds on a progress record. No condition holds; `and` is
 * tested before `or`; an absent key or an unknown operator never holds. Never throws:
 * a condition nested beyond what the stack can walk does not hold.
 */
export function holds(condition: unknown, record: ProgressRecord): boolean {
  try {
    return holdsInner(condition, record);
  } catch {
    return false;
  }
}

/** The inversion of a condition: and ↔ or at every level, each operator replaced by its opposite. */
export function invert(condition: unknown): unknown {
  try {
    return invertInner(condition);
  } catch {
    return condition;
  }
}

function invertInner(condition: unknown): unknown {
  if (!isObject(condition)) return condition;
  if (Array.isArray(condition.and)) return { or: condition.and.map(invertInner) };
  if (Array.isArray(condition.or)) return { and: condition.or.map(invertInner) };
  const op = condition.operator;
  if (!isKnownOperator(op)) return { ...condition };
  return { ...condition, operator: OPPOSITE_OPERATOR[op] };
}

function valueText(value: unknown): string {
  if (typeof value === 'string') return value;
  if (value === undefined) return '';
  try {
    return JSON.stringify(value) ?? '';
  } catch {
    return '';
  }
}

function lineInner(condition: unknown, nested: boolean): string {
  if (condition === undefined || condition === null) return '';
  if (isObject(condition)) {
    const group = Array.isArray(condition.and)
      ? { members: condition.and, joiner: ' ∧ ' }
      : Array.isArray(condition.or)
        ? { members: condition.or, joiner: ' ∨ ' }
        : undefined;
    if (group) {
      const text = group.members.map((m) => lineInner(m, true)).join(group.joiner);
      return nested ? `(${text})` : text;
    }
  }
  const key = isObject(condition) ? condition.key : undefined;
  const op = isObject(condition) ? condition.operator : undefined;
  const value = isObject(condition) ? condition.value : undefined;
  const symbol = isKnownOperator(op) ? OPERATOR_SYMBOL[op] : typeof op === 'string' ? op : textForm(op);
  return `${typeof key === 'string' ? key : textForm(key)} ${symbol} ${valueText(value)}`;
}

/** The one-line text of a condition: `q1.percent ≥ 70 ∨ (b1.answer = true ∧ f1.goal = career)`. */
export function conditionText(condition: unknown): string {
  try {
    return lineInner(condition, false);
  } catch {
    return '';
  }
}
