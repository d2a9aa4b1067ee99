import fc from 'fast-check';
import { hasPlaceholder, placeholderKeys, resolvePlaceholders, resolveState } from './placeholders';

const record = {
  'f1.text': 'my essay',
  'f1.goal': ['a', 'b'],
  'q1.percent': 80,
  'b1.answer': false,
  'n1.ready': 0.5,
  'f2.mixed': ['x', null, ['y', 'z'], 3],
  'f3.nul': null,
};

describe('resolve placeholders', () => {
  it.each([
    ['no space after the colon', 'A {{STORAGE:f1.text}} B', 'A my essay B'],
    ['spaces around the key', 'A {{ STORAGE: f1.text }} B', 'A my essay B'],
    ['several spaces', 'A {{   STORAGE:    f1.text    }} B', 'A my essay B'],
    ['a space before the colon stays as written', '{{STORAGE : f1.text}}', '{{STORAGE : f1.text}}'],
    ['lower-case storage stays as written', '{{storage: f1.text}}', '{{storage: f1.text}}'],
    ['an empty key stays as written', '{{STORAGE:}}', '{{STORAGE:}}'],
    ['a check answer', '{{STORAGE: f1.goal}}', 'a, b'],
    ['a number', '{{STORAGE: q1.percent}}%', '80%'],
    ['a boolean', '{{STORAGE: b1.answer}}', 'false'],
    ['a fraction', '{{STORAGE: n1.ready}}', '0.5'],
    ['null and nested lists inside a list', '{{STORAGE: f2.mixed}}', 'x, null, y,z, 3'],
    ['a null value', '[{{STORAGE: f3.nul}}]', '[]'],
    ['an absent key', '[{{STORAGE: q9.score}}]', '[]'],
    ['several in one text', '{{STORAGE: f1.text}}/{{STORAGE:q1.percent}}', 'my essay/80'],
    ['a key with a brace ends at the first }', '{{STORAGE: f1.te}xt}}', '{{STORAGE: f1.te}xt}}'],
    ['text around is kept exactly', '$x$ {{ {STORAGE: a}} }}', '$x$ {{ {STORAGE: a}} }}'],
  ])('%s', (_name, text, expected) => {
    expect(resolvePlaceholders(text, record)).toBe(expected);
  });

  it('reads only own members of the record', () => {
    expect(resolvePlaceholders('{{STORAGE: constructor}}', {})).toBe('');
  });

  it('resolves a judgement state field by field, lists element by element', () => {
    const state = { task: 'Write about {{STORAGE: f1.goal}}', answer: ['{{STORAGE:f1.text}}', 'fixed'], n: 3 };
    expect(resolveState(state, record)).toEqual({ task: 'Write about a, b', answer: ['my essay', 'fixed'], n: 3 });
    expect(resolveState('nope', record)).toEqual({});
  });

  it('lists the trimmed keys left to right', () => {
    expect(placeholderKeys('{{STORAGE: b1.x }} and {{STORAGE:a1.y}}')).toEqual(['b1.x', 'a1.y']);
    expect(hasPlaceholder('{{ STORAGE: q1.score}}')).toBe(true);
    expect(hasPlaceholder('{{STORAGE :q1.score}}')).toBe(false);
    expect(placeholderKeys(42)).toEqual([]);
  });

  it('never throws and leaves a text without placeholders alone', () => {
    fc.assert(
      fc.property(fc.string(), fc.jsonValue(), (text, rec) => {
        const out = resolvePlaceholders(text, rec as Record<string, unknown>);
        if (!text.includes('STORAGE:')) expect(out).toBe(text);
      }),
    );
    fc.assert(
      fc.property(fc.jsonValue(), fc.jsonValue(), (state, rec) => {
        resolveState(state, rec as Record<string, unknown>);
      }),
    );
  });
});
