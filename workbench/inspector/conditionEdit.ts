// The condition builder's transforms: pure functions from a condition to the next
// one, addressed by a path of member indexes from the root. Scales, operators,
// defaults and inversion come from the course's progress rules.
import { OPERATORS, isObject, type Operator } from '../../course/model';
import {
  OPPOSITE_OPERATOR,
  defaultComparison,
  defaultValue,
  invert,
  isNumericLike,
  operatorsFor,
  type KeyEntry,
} from '../../course/progress';

type Obj = Record<string, unknown>;
export type Path = readonly number[];
export type Joiner = 'and' | 'or';

export const NUMERIC_SCALES: ReadonlySet<string> = new Set(['percent', 'unit', 'level', 'count', 'points']);

export function joinerOf(c: unknown): Joiner | null {
  if (!isObject(c)) return null;
  if (Array.isArray(c.and)) return 'and';
  if (Array.isArray(c.or)) return 'or';
  return null;
}

export function membersOf(c: unknown): unknown[] {
  const j = joinerOf(c);
  return j ? ((c as Obj)[j] as unknown[]) : [];
}

export function getAt(c: unknown, path: Path): unknown {
  let at = c;
  for (const i of path) at = membersOf(at)[i];
  return at;
}

/** The condition with the part at the path replaced. */
export function replaceAt(c: unknown, path: Path, value: unknown): unknown {
  if (path.length === 0) return value;
  const j = joinerOf(c);
  if (!j) return c;
  const members = membersOf(c).slice();
  members[path[0]] = replaceAt(members[path[0]], path.slice(1), value);
  return { ...(c as Obj), [j]: members };
}

/** The condition with the member at the path taken out of its group. */
export function removeAt(c: unknown, path: Path): unknown {
  if (path.length === 0) return c;
  const parentPath = path.slice(0, -1);
  const parent = getAt(c, parentPath);
  const j = joinerOf(parent);
  if (!j) return c;
  const members = membersOf(parent).filter((_m, i) => i !== path[path.length - 1]);
  return replaceAt(c, parentPath, { ...(parent as Obj), [j]: members });
}

/** The operators offered for a key: its scale's, all eight for a key no node produces. */
export function operatorsForKey(entry: KeyEntry | undefined): readonly Operator[] {
  return entry ? operatorsFor(entry.scale) : OPERATORS;
}

/** A comparison on another key: the operator stays when the new scale offers it; the value takes the key's default. */
export function withKey(comparison: unknown, key: string, catalogue: readonly KeyEntry[]): Obj {
  const entry = catalogue.find((e) => e.key === key);
  const old = isObject(comparison) ? comparison.operator : undefined;
  const ops = operatorsForKey(entry);
  const operator = ops.includes(old as Operator) ? old : ops[0];
  return { key, operator, value: entry ? defaultValue(entry) : '' };
}

/** ¬ on a comparison: the opposite operator (an unknown one stays). */
export function negate(comparison: unknown): unknown {
  if (!isObject(comparison)) return comparison;
  const op = comparison.operator;
  if (typeof op === 'string' && Object.prototype.hasOwnProperty.call(OPPOSITE_OPERATOR, op))
    return { ...comparison, operator: OPPOSITE_OPERATOR[op as Operator] };
  return comparison;
}

/** "group": the comparison and a new default one in an `and` group. */
export function wrap(comparison: unknown, catalogue: readonly KeyEntry[]): Obj {
  return { and: [comparison, defaultComparison(catalogue)] };
}

/** "unwrap": a group of one member becomes that member. */
export function unwrap(group: unknown): unknown {
  const members = membersOf(group);
  return members.length === 1 ? members[0] : group;
}

export function setJoiner(group: unknown, joiner: Joiner): unknown {
  const j = joinerOf(group);
  if (!j || j === joiner) return group;
  const { [j]: members, ...rest } = group as Obj;
  return { ...rest, [joiner]: members };
}

export function invertGroup(group: unknown): unknown {
  return invert(group);
}

export function addComparison(group: unknown, catalogue: readonly KeyEntry[]): unknown {
  const j = joinerOf(group);
  if (!j) return group;
  return { ...(group as Obj), [j]: [...membersOf(group), defaultComparison(catalogue)] };
}

/** Appends a group of the other joiner holding two default comparisons. */
export function addGroup(group: unknown, catalogue: readonly KeyEntry[]): unknown {
  const j = joinerOf(group);
  if (!j) return group;
  const other: Joiner = j === 'and' ? 'or' : 'and';
  return { ...(group as Obj), [j]: [...membersOf(group), { [other]: [defaultComparison(catalogue), defaultComparison(catalogue)] }] };
}

/** The condition "Add condition" starts an edge with: the source's first key, its first operator, true / first option / 0. */
export function firstCondition(sourceKeys: readonly KeyEntry[]): Obj {
  const first = sourceKeys[0];
  if (!first) return { key: '', operator: 'eq', value: '' };
  const value = first.scale === 'bool' ? true : first.options && first.options.length > 0 ? first.options[0] : 0;
  return { key: first.key, operator: operatorsFor(first.scale)[0], value };
}

export interface Warning {
  text: string;
  params?: Record<string, string | number>;
}

/** The warnings under a comparison row, in the builder's order. */
export function comparisonWarnings(comparison: unknown, entry: KeyEntry | undefined): Warning[] {
  const out: Warning[] = [];
  if (!isObject(comparison)) return out;
  const { key, operator: op, value } = comparison;
  const numeric = entry !== undefined && NUMERIC_SCALES.has(entry.scale);
  const n = typeof value === 'number' ? value : isNumericLike(value) ? Number(value) : NaN;
  if (entry && numeric && entry.ai && (op === 'eq' || op === 'ne')) out.push({ text: 'cond.warnEqAi' });
  if (entry?.scale === 'level' && n > (entry.levels ?? 0) - 1)
    out.push({ text: 'cond.warnLevel', params: { max: Math.max(0, (entry.levels ?? 0) - 1), node: entry.node } });
  if (entry?.scale === 'unit' && n > 1) out.push({ text: 'cond.warnUnit' });
  if (entry?.scale === 'percent' && n > 100) out.push({ text: 'cond.warnPercent' });
  if (numeric && (typeof value !== 'number' || Number.isNaN(value))) out.push({ text: 'cond.warnNotNumber' });
  if (entry?.scale === 'bool' && typeof value !== 'boolean') out.push({ text: 'cond.warnBool' });
  if (!entry && typeof key === 'string' && key !== '') out.push({ text: 'cond.warnUnknownKey' });
  return out;
}

/** The largest number the value control takes for a scale, or undefined for none. */
export function valueMax(entry: KeyEntry): number | undefined {
  if (entry.scale === 'percent') return 100;
  if (entry.scale === 'unit') return 1;
  if (entry.scale === 'level') return Math.max(0, (entry.levels ?? 0) - 1);
  return undefined;
}
