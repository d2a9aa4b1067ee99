// New-course and node templates.

import { NODE_TYPES } from './model';
import { serializeCourse } from './text';
import { COURSE_SCHEMA_ID, localDate, newCourse, nodeTemplate, randomUuid } from './templates';

describe('newCourse', () => {
  it('builds the course with its keys in order', () => {
    const course = newCourse('pt', 'Introdução', 'Ana', { now: new Date(2026, 0, 5, 23, 59), uuid: () => 'id-1' });
    expect(course).toEqual({
      $schema: COURSE_SCHEMA_ID,
      info: {
        'course-id': 'id-1',
        'source-language': 'pt',
        'other-languages': [],
        title: [{ lang: 'pt', text: 'Introdução' }],
        author: 'Ana',
        version: '1.0.0',
        date: '2026-01-05',
        start: 'sm1',
      },
      nodes: [
        { id: 'sm1', type: 'static-md', title: [{ lang: 'pt', text: 'Introdução' }], content: { item: [{ lang: 'pt', text: '' }] } },
      ],
      edges: [],
    });
    // Key order is part of the file the author sees.
    expect(serializeCourse(course)).toMatch(/^\{\n {2}"\$schema": .*\n {2}"info": \{\n {4}"course-id": .*\n {4}"source-language"/);
    expect(Object.keys(course.info as object)).toEqual([
      'course-id', 'source-language', 'other-languages', 'title', 'author', 'version', 'date', 'start',
    ]);
  });

  it('defaults to an empty author, a fresh lowercase v4 id and the local date', () => {
    const a = newCourse('en', 'New course');
    const b = newCourse('en', 'New course');
    const info = a.info as Record<string, string>;
    expect(info.author).toBe('');
    expect(info['course-id']).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(info['course-id']).not.toBe((b.info as Record<string, string>)['course-id']);
    expect(info.date).toBe(localDate(new Date()));
  });

  it('gives the first node its own objects, not shared with the course title', () => {
    const course = newCourse('en', 'T') as { info: { title: unknown }; nodes: { title: unknown }[] };
    expect(course.nodes[0].title).not.toBe(course.info.title);
  });
});

describe('localDate and randomUuid', () => {
  it.each([
    [new Date(2024, 1, 29), '2024-02-29'],
    [new Date(987, 11, 31, 12), '0987-12-31'],
  ])('writes %s as YYYY-MM-DD', (d, text) => {
    expect(localDate(d)).toBe(text);
  });

  it('makes version 4 ids without randomUUID too', () => {
    const saved = globalThis.crypto.randomUUID;
    try {
      Object.defineProperty(globalThis.crypto, 'randomUUID', { value: undefined, configurable: true });
      expect(randomUuid()).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    } finally {
      Object.defineProperty(globalThis.crypto, 'randomUUID', { value: saved, configurable: true });
    }
  });
});

describe('nodeTemplate', () => {
  const L = ['pt', 'en'];
  const each = [{ lang: 'pt', text: '' }, { lang: 'en', text: '' }];

  it.each<[string, unknown]>([
    ['static-md', { item: each }],
    ['static-html', { item: each }],
    ['dynamic-md', { prompt: [{ lang: 'pt', text: '' }] }],
    ['dynamic-html', { prompt: [{ lang: 'pt', text: '' }] }],
    ['quiz', { items: [{ question: each, options: [{ value: 'a', label: each, correct: true }, { value: 'b', label: each, correct: false }] }] }],
    ['form', { items: [{ key: 'text', type: 'text-area', label: each, required: true }] }],
    ['bool', { question: each }],
    ['choice', { state: { answer: '' }, items: [{ key: 'track', instructions: '', criteria: { first: '', second: '', unclear: '' } }] }],
    ['score', { state: { task: '', answer: '' }, items: [{ key: 'quality', instructions: '', criteria: ['', '', ''] }] }],
    ['noul', { state: { answer: '' }, items: [{ key: 'ready', instructions: '' }] }],
  ])('fills a %s node', (type, content) => {
    const node = nodeTemplate(type, 'x1', L);
    expect(node).toEqual({ id: 'x1', type, title: each, content });
    expect(Object.keys(node!)).toEqual(['id', 'type', 'title', 'content']);
  });

  it('sets section after content outside section 1 only', () => {
    expect(Object.keys(nodeTemplate('bool', 'b1', L, 3)!)).toEqual(['id', 'type', 'title', 'content', 'section']);
    expect(nodeTemplate('bool', 'b1', L, 3)!.section).toBe(3);
    expect('section' in nodeTemplate('bool', 'b1', L, 1)!).toBe(false);
  });

  it('shares no objects between its language lists', () => {
    const node = nodeTemplate('quiz', 'q1', L) as { title: object; content: { items: { question: object; options: { label: object }[] }[] } };
    const lists = [node.title, node.content.items[0].question, ...node.content.items[0].options.map((o) => o.label)];
    expect(new Set(lists).size).toBe(lists.length);
  });

  it('refuses an unknown type and tolerates odd language lists', () => {
    expect(nodeTemplate('video', 'v1', L)).toBeUndefined();
    expect(nodeTemplate('bool', 'b1', ['', 'en'])!.title).toEqual([{ lang: 'en', text: '' }]);
    expect(nodeTemplate('dynamic-md', 'dm1', [])!.content).toEqual({ prompt: [] });
    expect(nodeTemplate('bool', 'b1', undefined as unknown as string[])!.title).toEqual([]);
  });

  it('has a template for every type', () => {
    for (const type of NODE_TYPES) expect(nodeTemplate(type, 'x', L)?.type).toBe(type);
  });
});
