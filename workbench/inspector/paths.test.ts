import { describe, expect, it } from 'vitest';
import { produce } from 'immer';
import { readPath, writeLocalized, addLocalized, removePath } from './paths';

const course = {
  info: { 'source-language': 'pt', 'other-languages': ['en', 'es'], title: [{ lang: 'pt', text: 'Curso' }] },
  nodes: [
    { id: 'sm1', type: 'static-md', title: [{ lang: 'en', text: 'Hello' }] },
    { id: 'q1', type: 'quiz', content: { items: [{ question: [], options: [{ value: 'a', label: [{ lang: 'pt', text: 'A' }] }] }] } },
  ],
};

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
