import { describe, expect, it } from 'vitest';
import {
  addChoiceOption,
  addFormField,
  addJudgeQuestion,
  addLevel,
  addQuizOption,
  defaultPoints,
  moveLevel,
  nextFreeName,
  nextOptionValue,
  removeLevel,
  renameIn,
  setCorrect,
  setFieldType,
  setPointsOn,
  setSection,
  setStateList,
  setWordBound,
} from './nodeEdits';

type Obj = Record<string, unknown>;
const opts = (...values: string[]) => values.map((value) => ({ value }));

describe('option values', () => {
  it.each([
    [[], 'a'],
    [['a', 'b', 'c'], 'd'],
    [['b', 'c'], 'a'],
    [['a', 'c'], 'b'],
    [Array.from({ length: 26 }, (_v, i) => String.fromCharCode(97 + i)), 'option-27'],
  ])('after %j comes %s', (values, next) => {
    expect(nextOptionValue(opts(...(values as string[])))).toBe(next);
  });

  it('a new quiz option has empty labels in every course language and is not correct', () => {
    const q: Obj = { options: [{ value: 'a', correct: true }, { value: 'b', correct: false }] };
    addQuizOption(q, ['pt', 'en']);
    expect((q.options as Obj[])[2]).toEqual({ value: 'c', label: [{ lang: 'pt', text: '' }, { lang: 'en', text: '' }], correct: false });
  });

  it('setCorrect leaves exactly one correct option', () => {
    const q: Obj = { options: [{ correct: true }, { correct: false }, {}] };
    setCorrect(q, 2);
    expect((q.options as Obj[]).map((o) => o.correct)).toEqual([false, false, true]);
  });
});

describe('free names', () => {
  it('take the lowest free number', () => {
    expect(nextFreeName('field-', ['field-1', 'field-3'])).toBe('field-2');
    expect(nextFreeName('question-', [])).toBe('question-1');
    const node: Obj = { content: { items: [{ key: 'field-1' }, { key: 'text' }] } };
    addFormField(node, ['en']);
    expect((node.content as Obj).items).toContainEqual({ key: 'field-2', type: 'text-line', label: [{ lang: 'en', text: '' }] });
  });
});

describe('points per level', () => {
  it.each([
    [2, [0, 100]],
    [3, [0, 50, 100]],
    [4, [0, 33, 67, 100]],
    [5, [0, 25, 50, 75, 100]],
    [1, [0]],
  ])('%i levels default to %j', (levels, points) => {
    expect(defaultPoints(levels)).toEqual(points);
  });

  it('switching on sets the defaults, off removes them', () => {
    const q: Obj = { criteria: ['a', 'b', 'c', 'd'] };
    setPointsOn(q, true);
    expect(q.points).toEqual([0, 33, 67, 100]);
    setPointsOn(q, false);
    expect('points' in q).toBe(false);
  });

  it('levels move and go with their points; adding copies the largest; at most 10, at least 2', () => {
    const q: Obj = { criteria: ['low', 'mid', 'high'], points: [0, 7, 5] };
    moveLevel(q, 0, 2);
    expect(q).toEqual({ criteria: ['mid', 'high', 'low'], points: [7, 5, 0] });
    addLevel(q);
    expect(q.points).toEqual([7, 5, 0, 7]);
    expect(removeLevel(q, 1)).toBe(true);
    expect(q).toEqual({ criteria: ['mid', 'low', ''], points: [7, 0, 7] });
    removeLevel(q, 0);
    expect(removeLevel(q, 0)).toBe(false);
    expect((q.criteria as string[]).length).toBe(2);
    const full: Obj = { criteria: Array(10).fill('x') };
    expect(addLevel(full)).toBe(false);
  });
});

describe('form field types', () => {
  it('check → text-area drops the options and back to check gives a and b', () => {
    const labels = (t: string) => [{ lang: 'en', text: t }];
    const field: Obj = { key: 'hobby', type: 'check', options: [{ value: 'x', label: labels('X') }, { value: 'y', label: labels('Y') }, { value: 'z', label: labels('Z') }] };
    setFieldType(field, 'text-area', ['en']);
    expect(field).toEqual({ key: 'hobby', type: 'text-area' });
    setWordBound(field, 'min-words', 20.4);
    setFieldType(field, 'check', ['en', 'pt']);
    expect(field).toEqual({
      key: 'hobby',
      type: 'check',
      options: [
        { value: 'a', label: [{ lang: 'en', text: '' }, { lang: 'pt', text: '' }] },
        { value: 'b', label: [{ lang: 'en', text: '' }, { lang: 'pt', text: '' }] },
      ],
    });
  });

  it('an option type keeps two or more existing options', () => {
    const field: Obj = { type: 'radio', options: [{ value: 'p' }, { value: 'q' }] };
    setFieldType(field, 'select', ['en']);
    expect(field.options).toEqual([{ value: 'p' }, { value: 'q' }]);
  });

  it('word bounds: empty removes, a number is stored as max(1, rounded)', () => {
    const f: Obj = {};
    setWordBound(f, 'max-words', 0.2);
    expect(f['max-words']).toBe(1);
    setWordBound(f, 'max-words', 149.6);
    expect(f['max-words']).toBe(150);
    setWordBound(f, 'max-words', null);
    expect('max-words' in f).toBe(false);
  });
});

describe('judgement content', () => {
  it('a state field is renamed in place; a taken name is refused', () => {
    const c: Obj = { state: { task: 'T', answer: 'A', extra: '' } };
    expect(renameIn(c, 'state', 'answer', 'text')).toBe(true);
    expect(Object.keys(c.state as Obj)).toEqual(['task', 'text', 'extra']);
    expect(renameIn(c, 'state', 'text', 'task')).toBe(false);
    expect(c.state).toEqual({ task: 'T', text: 'A', extra: '' });
  });

  it('text ↔ list: a text becomes one entry; a list is joined with line breaks', () => {
    const node: Obj = { content: { state: { a: 'one', b: ['x', 'y'] } } };
    setStateList(node, 'a', true);
    setStateList(node, 'b', false);
    expect((node.content as Obj).state).toEqual({ a: ['one'], b: 'x\ny' });
  });

  it('new questions by type', () => {
    const choice: Obj = { content: { items: [{ key: 'question-1' }] } };
    addJudgeQuestion(choice, 'choice');
    expect((choice.content as Obj).items).toContainEqual({ key: 'question-2', instructions: '', criteria: { yes: null, no: null, unclear: null } });
    const score: Obj = { content: {} };
    addJudgeQuestion(score, 'score');
    expect((score.content as Obj).items).toEqual([{ key: 'question-1', instructions: '', criteria: ['', '', ''] }]);
    const noul: Obj = { content: {} };
    addJudgeQuestion(noul, 'noul');
    expect((noul.content as Obj).items).toEqual([{ key: 'question-1', instructions: '' }]);
  });

  it('choice options stop at 255', () => {
    const q: Obj = { criteria: Object.fromEntries(Array.from({ length: 254 }, (_v, i) => [`o${i}`, null])) };
    expect(addChoiceOption(q)).toBe(true);
    expect(addChoiceOption(q)).toBe(false);
    expect(Object.keys(q.criteria as Obj)).toHaveLength(255);
  });
});

describe('section field', () => {
  it.each([
    [null, [], undefined],
    [0, [], undefined],
    [1, [], undefined],
    [2.6, [], 3],
    [1, [1, 2], 1],
    [1, [2, 3], undefined],
    [3, [2, 3], 3],
  ])('%j with sections %j stores %j', (value, declared, stored) => {
    const node: Obj = { section: 9 };
    setSection(node, value as number | null, declared as number[]);
    expect(node.section).toBe(stored);
  });
});
