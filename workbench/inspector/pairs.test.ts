import { describe, expect, it } from 'vitest';
import { fnv1a, pairStatus, writingPairs } from './pairs';

describe('FNV-1a', () => {
  it.each([
    ['', '811c9dc5'],
    ['a', 'e40c292c'],
    ['foobar', 'bf9cf968'],
  ])('%j hashes to %s', (text, hash) => {
    expect(fnv1a(text)).toBe(hash);
  });

  it('works over UTF-16 code units, so characters beyond one unit hash both halves', () => {
    expect(fnv1a('é')).toMatch(/^[0-9a-f]{8}$/);
    expect(fnv1a('😀')).not.toBe(fnv1a('\ud83d'));
  });
});

const course = (instructions: unknown, state: Record<string, unknown>) => ({
  info: { 'source-language': 'pt', 'other-languages': ['en'] },
  nodes: [
    { id: 'f1', type: 'form', content: { instructions, items: [{ key: 'text', type: 'text-area' }] } },
    { id: 'f2', type: 'form', content: { items: [{ key: 'text' }] } },
    { id: 's1', type: 'score', content: { state, items: [] } },
  ],
});

describe('writing pairs', () => {
  const state = { task: 'Write', answer: ['{{STORAGE: f1.text}}', '{{ STORAGE: f2.text }}'] };
  const c = course([{ lang: 'en', text: 'Write in English' }, { lang: 'pt', text: 'Escreva' }], state);

  it('pairs the judgement with the forms its state reads that have instructions, in the source language', () => {
    const pairs = writingPairs(c, c.nodes[2]);
    expect(pairs).toHaveLength(1);
    expect(pairs[0]).toMatchObject({ formId: 'f1', formText: 'Escreva', key: 's1|f1', formHash: fnv1a('Escreva'), stateHash: fnv1a(JSON.stringify(state)) });
  });

  it('tells which side changed since the mark', () => {
    const [p] = writingPairs(c, c.nodes[2]);
    expect(pairStatus(p, undefined)).toBe('unmarked');
    expect(pairStatus(p, { form: p.formHash, state: p.stateHash })).toBe('matching');
    expect(pairStatus(p, { form: 'x', state: p.stateHash })).toBe('formChanged');
    expect(pairStatus(p, { form: p.formHash, state: 'x' })).toBe('stateChanged');
    expect(pairStatus(p, { form: 'x', state: 'y' })).toBe('bothChanged');
  });

  it('a state that reads no form, or a form without instructions, gives no pair', () => {
    expect(writingPairs(course(undefined, { answer: '{{STORAGE: f1.text}}' }), { id: 's1', content: { state: { answer: '{{STORAGE: f1.text}}' } } })).toEqual([]);
    expect(writingPairs(c, { id: 's1', content: { state: { answer: 'plain' } } })).toEqual([]);
  });
});
