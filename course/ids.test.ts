// Node id allocation: the smallest free number after the type's prefix.

import { allocateNodeId } from './ids';

describe('allocateNodeId', () => {
  it.each<[string, unknown[], string]>([
    ['quiz', ['q1', 'q2', 'q4'], 'q3'],
    ['quiz', [], 'q1'],
    ['quiz', ['q01', 'q2'], 'q3'],
    ['score', ['s1', 'sm1', 'sh2'], 's2'],
    ['static-md', ['s1', 'sh1', 'q1'], 'sm1'],
    ['static-md', ['sm2', 'sm3'], 'sm1'],
    ['bool', ['b1', 'b1', 'b2'], 'b3'],
    ['choice', ['c1x', 'cc1', 'c', 'C2', 'c-1', 1, null, 'c2'], 'c1'],
    ['noul', ['n0', 'n1'], 'n2'],
  ])('allocates a %s id among %j', (type, ids, expected) => {
    expect(allocateNodeId(type, ids)).toBe(expected);
  });

  it('accepts any iterable and refuses an unknown type', () => {
    expect(allocateNodeId('form', new Set(['f1']))).toBe('f2');
    expect(allocateNodeId('video', ['v1'])).toBe('');
    expect(allocateNodeId('quiz', null as unknown as string[])).toBe('q1');
  });
});
