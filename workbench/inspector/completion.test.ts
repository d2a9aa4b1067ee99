import { describe, expect, it } from 'vitest';
import type { KeyEntry } from '../../course/progress';
import { applyCompletion, completionQuery, insertPlaceholder, matchKeys } from './completion';

const key = (k: string): KeyEntry => ({ key: k, node: k.split('.')[0], scale: 'text', ai: false, label: k });
const keys = ['q1.score', 'q1.total', 'q1.percent', 'q12.percent', 'b1.answer', 's1.clarity', 'f1.text', ...Array.from({ length: 10 }, (_v, i) => `f2.field-${i}`)].map(key);

describe('completion query', () => {
  it.each([
    ['Say {{', ''],
    ['Say {{sto', ''],
    ['Say {{STORAGE', ''],
    ['Say {{STORAGE:', ''],
    ['Say {{ storage:  q1', 'q1'],
    ['{{STORAGE: q1.per', 'q1.per'],
    ['{{s1', 's1'],
    ['{{q1', 'q1'],
    ['{{STO ', ''],
    ['{{STORAGE: Q1', 'Q1'],
  ])('%j asks for %j', (text, partial) => {
    expect(completionQuery(text)).toEqual({ from: text.lastIndexOf('{{'), partial });
  });

  it.each(['no braces', '{{STORAGE: q1.percent}} done', '{{STORAGE: q1 x', '{ {sto', '{{STORAGE:: q1'])('%j asks for nothing', (text) => {
    expect(completionQuery(text)).toBeNull();
  });
});

describe('matching keys', () => {
  it('an empty partial lists the first twelve keys in catalogue order', () => {
    const m = matchKeys(keys, '');
    expect(m.map((k) => k.key)).toEqual(keys.slice(0, 12).map((k) => k.key));
  });

  it('narrows to the keys containing the partial, without regard to case', () => {
    expect(matchKeys(keys, 'Q1').map((k) => k.key)).toEqual(['q1.score', 'q1.total', 'q1.percent', 'q12.percent']);
    expect(matchKeys(keys, 'percent').map((k) => k.key)).toEqual(['q1.percent', 'q12.percent']);
    expect(matchKeys(keys, 'zzz')).toEqual([]);
  });
});

describe('inserting a key', () => {
  it('replaces from the "{{" to the caret and puts the caret after the placeholder', () => {
    const text = 'Hello {{sto and more';
    const caret = 'Hello {{sto'.length;
    const r = applyCompletion(text, caret, 6, 'f1.text');
    expect(r.text).toBe('Hello {{STORAGE: f1.text}} and more');
    expect(r.text.slice(0, r.caret)).toBe('Hello {{STORAGE: f1.text}}');
  });

  it('the selector inserts at the caret, or at the end without one', () => {
    expect(insertPlaceholder('ab', 1, 'q1.score')).toEqual({ text: 'a{{STORAGE: q1.score}}b', caret: 22 });
    expect(insertPlaceholder('ab', null, 'q1.score').text).toBe('ab{{STORAGE: q1.score}}');
  });
});
