import { describe, expect, it } from 'vitest';
import { freeze, produce } from 'immer';
import { nodeIndex, readPath, writeLocalized, addLocalized, removePath } from './paths';

const course = {
  info: { 'source-language': 'pt', 'other-languages': ['en', 'es'], title: [{ lang: 'pt', text: 'Curso' }] },
  nodes: [
    { id: 'sm1', type: 'static-md', title: [{ lang: 'en', text: 'Hello' }] },
    { id: 'q1', type: 'quiz', content: { items: [{ question: [], options: [{ value: 'a', label: [{ lang: 'pt', text: 'A' }] }] }] } },
  ],
};

describe('node index', () => {
  it('finds the first node with the id, in frozen courses as in drafts, and follows edits', () => {
    const odd = { nodes: [{ id: 7 }, 'x', { id: 'q1', n: 1 }, { id: 'q1', n: 2 }, { id: 'sm1' }] };
    const frozen = freeze(structuredClone(odd), true);
    for (const c of [odd, frozen]) {
      expect([nodeIndex(c, 'q1'), nodeIndex(c, 'sm1'), nodeIndex(c, '7'), nodeIndex(c, 'zz')]).toEqual([2, 4, -1, -1]);
    }
    const edited = produce(frozen, (d) => {
      expect(nodeIndex(d, 'sm1')).toBe(4);
      d.nodes.splice(2, 1);
      expect(nodeIndex(d, 'sm1')).toBe(3);
    });
    expect([nodeIndex(edited, 'q1'), nodeIndex(edited, 'sm1'), nodeIndex(frozen, 'sm1')]).toEqual([2, 3, 4]);
  });
});

describe('localized paths', () => {
  it('read a course member or a node member', () => {
    expect(readPath(course, 'info/title')).toEqual([{ lang: 'pt', text: 'Curso' }]);
    expect(readPath(course, 'node:q1/content/items/0/options/0/label')).toEqual([{ lang: 'pt', text: 'A' }]);
    expect(readPath(course, 'node:q9/title')).toBeUndefined();
  });

  it('a missing entry is appended in course language order; an existing one replaced in place', () => {
    const next = produce(course, (d) => {
      writeLocalized('node:sm1/title', 'pt', 'Olá')(d);
      writeLocalized('node:sm1/title', 'en', 'Hi')(d);
    });
    expect(next.nodes[0].title).toEqual([
      { lang: 'pt', text: 'Olá' },
      { lang: 'en', text: 'Hi' },
    ]);
    expect(next.nodes[1]).toBe(course.nodes[1]);
  });

  it('add-field creates one source entry; remove-field deletes the member', () => {
    const added = produce(course, (d) => void addLocalized('node:q1/content/items/0/feedback')(d));
    expect(readPath(added, 'node:q1/content/items/0/feedback')).toEqual([{ lang: 'pt', text: '' }]);
    const removed = produce(added, (d) => void removePath('node:q1/content/items/0/feedback')(d));
    expect(readPath(removed, 'node:q1/content/items/0/feedback')).toBeUndefined();
  });
});
