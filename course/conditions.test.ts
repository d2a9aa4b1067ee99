import fc from 'fast-check';
import { conditionText, holds, invert, isNumericLike, textForm, toNumber, valuesEqual } from './conditions';
import { OPERATORS } from './model';

const cmp = (key: string, operator: string, value: unknown) => ({ key, operator, value });

describe('holds: comparisons', () => {
  const record = {
    'b1.answer': false,
    'b2.answer': true,
    'q1.percent': 80,
    'q1.color': 'Blue',
    'f1.goal': ['career', 'hobby'],
    'f1.note': 'My Career',
    'f1.empty': '',
    'f1.none': [],
    'f2.nums': [5, 'x'],
    's1.quality': 1.43,
    'f3.hex': '0x10',
    'f3.blank': '   ',
    'f3.nul': null,
    'f3.amount': ' 12.5e1 ',
    'f3.inf': 'Infinity',
  };
  it.each([
    // booleans reduce both sides to truth values
    ['bool false eq boolean false', cmp('b1.answer', 'eq', false), true],
    ['bool false eq text "false" (non-empty text is true)', cmp('b1.answer', 'eq', 'false'), false],
    ['bool false eq number 0', cmp('b1.answer', 'eq', 0), true],
    ['bool true eq text "0"', cmp('b2.answer', 'eq', '0'), true],
    ['bool false ne true', cmp('b1.answer', 'ne', true), true],
    ['a list is true against a boolean', cmp('f1.none', 'eq', true), true],
    ['empty text is false against a boolean', cmp('f1.empty', 'eq', false), true],
    // numbers and numeric-like texts
    ['percent 80 eq text 80', cmp('q1.percent', 'eq', '80'), true],
    ['percent 80 eq text " 80 "', cmp('q1.percent', 'eq', ' 80 '), true],
    ['percent 80 eq text 80.0', cmp('q1.percent', 'eq', '80.0'), true],
    ['percent 80 gte text 70', cmp('q1.percent', 'gte', '70'), true],
    ['percent 80 gt 80', cmp('q1.percent', 'gt', 80), false],
    ['percent 80 lte 80', cmp('q1.percent', 'lte', 80), true],
    ['percent 80 lt text "abc" (not a number)', cmp('q1.percent', 'lt', 'abc'), false],
    ['percent 80 gte boolean true (1)', cmp('q1.percent', 'gte', true), true],
    ['level 1.43 gte 1', cmp('s1.quality', 'gte', 1), true],
    ['level 1.43 lt 1.5', cmp('s1.quality', 'lt', 1.5), true],
    ['hex text is numeric', cmp('f3.hex', 'eq', 16), true],
    ['exponent with blanks is numeric', cmp('f3.amount', 'eq', 125), true],
    ['Infinity text', cmp('f3.inf', 'gt', 1e308), true],
    ['blank text converts to 0 for ordering', cmp('f3.blank', 'gte', 0), true],
    ['empty text is not numeric-like for eq', cmp('f1.empty', 'eq', 0), false],
    // texts
    ['text eq is case sensitive', cmp('q1.color', 'eq', 'blue'), false],
    ['text eq exact', cmp('q1.color', 'eq', 'Blue'), true],
    ['percent 80 contains text 8', cmp('q1.percent', 'contains', '8'), true],
    ['text contains ignores case', cmp('f1.note', 'contains', 'career'), true],
    ['empty value is always contained', cmp('f1.note', 'contains', ''), true],
    ['not-contains on text', cmp('f1.note', 'not-contains', 'hobby'), true],
    // lists
    ['list contains career', cmp('f1.goal', 'contains', 'career'), true],
    ['list contains Career (case matters)', cmp('f1.goal', 'contains', 'Career'), false],
    ['list contains car (no substring)', cmp('f1.goal', 'contains', 'car'), false],
    ['list not-contains car', cmp('f1.goal', 'not-contains', 'car'), true],
    ['list element 5 matches text "5"', cmp('f2.nums', 'contains', '5'), true],
    ['list eq its text form', cmp('f1.goal', 'eq', 'career,hobby'), true],
    // absent and unknown
    ['absent key eq', cmp('q9.score', 'eq', 0), false],
    ['absent key ne', cmp('q9.score', 'ne', 0), false],
    ['absent key not-contains', cmp('q9.score', 'not-contains', 'x'), false],
    ['null value is absent', cmp('f3.nul', 'ne', 'x'), false],
    ['unknown operator', cmp('q1.percent', 'approx', 80), false],
    ['inherited member is not a key', cmp('toString', 'ne', 'x'), false],
  ])('%s', (_name, condition, expected) => {
    expect(holds(condition, record)).toBe(expected);
  });
});

describe('holds: groups', () => {
  const record = { 'q1.percent': 80, 'b1.answer': true };
  const yes = cmp('q1.percent', 'gte', 70);
  const no = cmp('b1.answer', 'eq', false);
  it.each([
    ['no condition', undefined, true],
    ['null condition', null, true],
    ['and of true and false', { and: [yes, no] }, false],
    ['and of two true', { and: [yes, yes] }, true],
    ['or of false and true', { or: [no, yes] }, true],
    ['or of two false', { or: [no, no] }, false],
    ['empty and holds', { and: [] }, true],
    ['empty or does not hold', { or: [] }, false],
    ['and is tested before or', { and: [no], or: [yes] }, false],
    ['nested', { or: [no, { and: [yes, { or: [no, yes] }] }] }, true],
    ['and that is not a list is read as a comparison', { and: 'x', key: 'q1.percent', operator: 'eq', value: 80 }, true],
    ['a bare text never holds', 'q1.percent', false],
    ['a list never holds', [yes], false],
  ])('%s', (_name, condition, expected) => {
    expect(holds(condition, record)).toBe(expected);
  });

  it('with an empty record only the unconditional edge holds', () => {
    for (const operator of OPERATORS) {
      for (const value of ['', 'x', 0, 1, true, false]) {
        expect(holds(cmp('q1.score', operator, value), {})).toBe(false);
      }
    }
    expect(holds(undefined, {})).toBe(true);
  });

  it('walks a very deep condition without limit and never throws past the stack', () => {
    let deep: unknown = yes;
    for (let i = 0; i < 500; i++) deep = { and: [deep] };
    expect(holds(deep, record)).toBe(true);
    let huge: unknown = yes;
    for (let i = 0; i < 200000; i++) huge = { and: [huge] };
    expect(() => holds(huge, record)).not.toThrow();
  });
});

describe('conversions', () => {
  it.each([
    ['text', 'abc', 'abc'],
    ['number', 0.1 + 0.2, '0.30000000000000004'],
    ['big number', 1e21, '1e+21'],
    ['boolean', false, 'false'],
    ['list', ['a', 1, true, ['b', 'c']], 'a,1,true,b,c'],
    ['null in a list', ['a', null], 'a,null'],
  ])('text form of a %s', (_name, value, expected) => {
    expect(textForm(value)).toBe(expected);
  });

  it.each([
    [' 42 ', 42],
    ['', 0],
    ['0b101', 5],
    ['0o17', 15],
    ['-Infinity', -Infinity],
    [true, 1],
    [['7'], 7],
    [['1', '2'], NaN],
    ['1_000', NaN],
    [{}, NaN],
  ])('ToNumber of %j is %d', (value, expected) => {
    expect(toNumber(value)).toBe(expected);
  });

  it('numeric-like excludes empty text, null and lists', () => {
    expect(isNumericLike('')).toBe(false);
    expect(isNumericLike(null)).toBe(false);
    expect(isNumericLike(['1'])).toBe(false);
    expect(isNumericLike(' 3 ')).toBe(true);
    expect(isNumericLike(false)).toBe(true);
  });

  it('compares 5 and "5" as equal and "a" and "A" as different', () => {
    expect(valuesEqual(5, '5')).toBe(true);
    expect(valuesEqual('a', 'A')).toBe(false);
  });
});

describe('invert and one-line text', () => {
  const example = {
    or: [cmp('q1.percent', 'gte', 70), { and: [cmp('b1.answer', 'eq', true), cmp('f1.goal', 'eq', 'career')] }],
  };

  it('writes the example line', () => {
    expect(conditionText(example)).toBe('q1.percent ≥ 70 ∨ (b1.answer = true ∧ f1.goal = career)');
  });

  it.each([
    ['empty', undefined, ''],
    ['number value', cmp('s1.q', 'lt', 0.5), 's1.q < 0.5'],
    ['text value that looks like a number', cmp('q1.percent', 'eq', '70'), 'q1.percent = 70'],
    ['unknown operator by name', cmp('q1.x', 'approx', 'y'), 'q1.x approx y'],
    ['contains', cmp('f1.goal', 'contains', 'a b'), 'f1.goal ∋ a b'],
    ['not-contains', cmp('f1.goal', 'not-contains', 'x'), 'f1.goal ∌ x'],
    ['nested groups in parentheses', { and: [{ or: [cmp('a1.x', 'ne', 1), cmp('a1.y', 'gt', 2)] }, cmp('a1.z', 'lte', 3)] }, '(a1.x ≠ 1 ∨ a1.y > 2) ∧ a1.z ≤ 3'],
  ])('%s', (_name, condition, expected) => {
    expect(conditionText(condition)).toBe(expected);
  });

  it('inverts by De Morgan and opposite operators', () => {
    expect(invert(example)).toEqual({
      and: [cmp('q1.percent', 'lt', 70), { or: [cmp('b1.answer', 'ne', true), cmp('f1.goal', 'ne', 'career')] }],
    });
    expect(invert(cmp('a1.x', 'approx', 1))).toEqual(cmp('a1.x', 'approx', 1));
  });

  it('does not make a condition on an absent key hold', () => {
    const c = cmp('q1.score', 'eq', 1);
    expect(holds(c, {})).toBe(false);
    expect(holds(invert(c), {})).toBe(false);
  });
});

// Arbitrary conditions over a few keys, with values that may or may not be numeric.
const keyArb = fc.constantFrom('q1.score', 'f1.goal', 'b1.answer', 'n1.ready');
const leafArb = fc.record({
  key: keyArb,
  operator: fc.constantFrom(...OPERATORS),
  value: fc.oneof(fc.integer({ min: -3, max: 3 }), fc.constantFrom('1', 'a', 'A', '', 'x y'), fc.boolean()),
});
const { condition: conditionArb } = fc.letrec((tie) => ({
  condition: fc.oneof(
    { depthSize: 'small', withCrossShrink: true },
    leafArb,
    fc.record({ and: fc.array(tie('condition'), { maxLength: 3 }) }),
    fc.record({ or: fc.array(tie('condition'), { maxLength: 3 }) }),
  ),
}));

const ORDERING = new Set(['gt', 'gte', 'lt', 'lte']);
const orderable = (a: unknown, b: unknown) => !Number.isNaN(toNumber(a)) && !Number.isNaN(toNumber(b));
type Leaf = { key: string; operator: string; value: unknown };
function leaves(c: unknown): Leaf[] {
  const o = c as { and?: unknown[]; or?: unknown[] };
  if (Array.isArray(o.and)) return o.and.flatMap(leaves);
  if (Array.isArray(o.or)) return o.or.flatMap(leaves);
  return [c as Leaf];
}

describe('properties', () => {
  it('holds never throws on any condition and record', () => {
    fc.assert(
      fc.property(fc.jsonValue(), fc.jsonValue(), (condition, record) => {
        expect(typeof holds(condition, record as Record<string, unknown>)).toBe('boolean');
      }),
    );
    fc.assert(
      fc.property(fc.anything(), fc.dictionary(keyArb, fc.anything()), (condition, record) => {
        expect(typeof holds(condition, record)).toBe('boolean');
        expect(typeof conditionText(condition)).toBe('string');
        invert(condition);
      }),
    );
  });

  it('the inverted condition holds exactly when the condition does not, on a complete record', () => {
    const recordArb = fc.record({
      'q1.score': fc.oneof(fc.integer({ min: -3, max: 3 }), fc.constantFrom('2', 'a')),
      'f1.goal': fc.oneof(fc.constantFrom('a', 'A b', ''), fc.array(fc.constantFrom('a', 'x', '1'))),
      'b1.answer': fc.boolean(),
      'n1.ready': fc.double({ min: -5, max: 5, noNaN: true }),
    });
    fc.assert(
      fc.property(conditionArb, recordArb, (condition, record) => {
        // Ordering operators on a side that is not a number hold neither way; inversion promises nothing there.
        fc.pre(leaves(condition).every((l) => !ORDERING.has(l.operator) || orderable((record as Record<string, unknown>)[l.key], l.value)));
        expect(holds(invert(condition), record)).toBe(!holds(condition, record));
      }),
    );
  });

  it('inverting twice gives back the condition', () => {
    fc.assert(
      fc.property(conditionArb, (condition) => {
        expect(invert(invert(condition))).toEqual(condition);
      }),
    );
  });
});
