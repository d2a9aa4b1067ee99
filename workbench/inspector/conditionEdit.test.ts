import { describe, expect, it } from 'vitest';
import { conditionText, keyCatalogue } from '../../course/progress';
import {
  addComparison,
  addGroup,
  comparisonWarnings,
  firstCondition,
  invertGroup,
  negate,
  removeAt,
  replaceAt,
  setJoiner,
  unwrap,
  withKey,
  wrap,
} from './conditionEdit';

const course = {
  info: { 'source-language': 'en' },
  nodes: [
    { id: 'q1', type: 'quiz', content: { items: [{ key: 'capital', options: [{ value: 'a' }, { value: 'b' }] }] } },
    { id: 'q2', type: 'quiz', content: { items: [] } },
    { id: 'b1', type: 'bool', content: {} },
    { id: 's1', type: 'score', content: { items: [{ key: 'clarity', criteria: ['low', 'mid', 'high'] }] } },
    { id: 'f1', type: 'form', content: { items: [{ key: 'hobby', type: 'check', options: [{ value: 'music' }] }] } },
  ],
};
const keys = keyCatalogue(course, 'en');
const entry = (k: string) => keys.find((e) => e.key === k);

describe('changing a key', () => {
  it.each([
    ['percent gte 70 → bool gives eq true', { key: 'q1.percent', operator: 'gte', value: 70 }, 'b1.answer', { key: 'b1.answer', operator: 'eq', value: true }],
    ['percent → percent keeps gte and resets the value to 70', { key: 'q1.percent', operator: 'gte', value: 90 }, 'q2.percent', { key: 'q2.percent', operator: 'gte', value: 70 }],
    ['an option key takes its first option', { key: 'b1.answer', operator: 'ne', value: true }, 'q1.capital', { key: 'q1.capital', operator: 'ne', value: 'a' }],
    ['a list key offers contains', { key: 'q1.percent', operator: 'lt', value: 1 }, 'f1.hobby', { key: 'f1.hobby', operator: 'contains', value: 'music' }],
    ['a key no node produces keeps any operator and takes the empty text', { key: 'q1.percent', operator: 'lt', value: 1 }, 'x9.gone', { key: 'x9.gone', operator: 'lt', value: '' }],
  ])('%s', (_name, before, key, after) => {
    expect(withKey(before, key, keys)).toEqual(after);
  });
});

describe('groups', () => {
  const a = { key: 'q1.percent', operator: 'gte', value: 70 };
  const b = { key: 'b1.answer', operator: 'eq', value: true };
  const c = { key: 'q1.capital', operator: 'eq', value: 'a' };

  it('inverting q1.percent ≥ 70 ∧ b1.answer = true gives q1.percent < 70 ∨ b1.answer ≠ true', () => {
    expect(conditionText(invertGroup({ and: [a, b] }))).toBe('q1.percent < 70 ∨ b1.answer ≠ true');
  });

  it('nested groups are written with parentheses', () => {
    expect(conditionText({ or: [{ and: [a, b] }, c] })).toBe('(q1.percent ≥ 70 ∧ b1.answer = true) ∨ q1.capital = a');
  });

  it('replacing, removing, wrapping and unwrapping by path', () => {
    const cond = { or: [{ and: [a, b] }, c] };
    expect(replaceAt(cond, [0, 1], negate(b))).toEqual({ or: [{ and: [a, { ...b, operator: 'ne' }] }, c] });
    expect(removeAt(cond, [0, 0])).toEqual({ or: [{ and: [b] }, c] });
    expect(unwrap({ and: [b] })).toEqual(b);
    expect(unwrap({ and: [a, b] })).toEqual({ and: [a, b] });
    expect(wrap(c, keys)).toEqual({ and: [c, { key: 'q1.score', operator: 'gte', value: 1 }] });
    expect(cond).toEqual({ or: [{ and: [a, b] }, c] });
  });

  it('the joiner switch keeps the members; adding appends a comparison or a group of the other joiner', () => {
    expect(setJoiner({ and: [a, b] }, 'or')).toEqual({ or: [a, b] });
    expect(addComparison({ or: [a] }, keys)).toEqual({ or: [a, { key: 'q1.score', operator: 'gte', value: 1 }] });
    const d = { key: 'q1.score', operator: 'gte', value: 1 };
    expect(addGroup({ or: [a] }, keys)).toEqual({ or: [a, { and: [d, d] }] });
  });

  it('negation flips a known operator and leaves an unknown one', () => {
    expect(negate({ key: 'k', operator: 'lte', value: 1 })).toEqual({ key: 'k', operator: 'gt', value: 1 });
    expect(negate({ key: 'k', operator: 'about', value: 1 })).toEqual({ key: 'k', operator: 'about', value: 1 });
  });
});

describe('warnings', () => {
  it.each([
    ['eq on an AI number', { key: 's1.clarity', operator: 'eq', value: 1 }, ['cond.warnEqAi']],
    ['level above its top', { key: 's1.clarity', operator: 'gte', value: 3 }, ['cond.warnLevel']],
    ['unit above 1', { key: 's1.clarity-confidence', operator: 'gte', value: 2 }, ['cond.warnUnit']],
    ['percent above 100', { key: 'q1.percent', operator: 'gte', value: 120 }, ['cond.warnPercent']],
    ['a number as text', { key: 'q1.percent', operator: 'gte', value: '70' }, ['cond.warnNotNumber']],
    ['bool compared with a text', { key: 'b1.answer', operator: 'eq', value: 'true' }, ['cond.warnBool']],
    ['unknown key', { key: 'x9.gone', operator: 'eq', value: 1 }, ['cond.warnUnknownKey']],
    ['a sound comparison', { key: 'q1.percent', operator: 'gte', value: 70 }, []],
    ['an empty key', { key: '', operator: 'eq', value: '' }, []],
  ])('%s', (_name, c, expected) => {
    expect(comparisonWarnings(c, entry(c.key as string)).map((w) => w.text)).toEqual(expected);
  });

  it('the level warning names the top level and the node', () => {
    const [w] = comparisonWarnings({ key: 's1.clarity', operator: 'gte', value: 3 }, entry('s1.clarity'));
    expect(w.params).toEqual({ max: 2, node: 's1' });
  });
});

describe('adding a condition to a fallback', () => {
  it('takes the source node first key, first operator, and true / first option / 0', () => {
    expect(firstCondition(keys.filter((k) => k.node === 'b1'))).toEqual({ key: 'b1.answer', operator: 'eq', value: true });
    expect(firstCondition(keys.filter((k) => k.node === 'q1'))).toEqual({ key: 'q1.score', operator: 'gte', value: 0 });
    expect(firstCondition(keys.filter((k) => k.node === 'f1'))).toEqual({ key: 'f1.hobby', operator: 'contains', value: 'music' });
    expect(firstCondition([])).toEqual({ key: '', operator: 'eq', value: '' });
  });
});
