import fc from 'fast-check';
import {
  defaultComparison,
  defaultEdgeCondition,
  firstNodeId,
  keyCatalogue,
  nextNodeId,
  nodeKeyCatalogue,
  operatorsFor,
  quizKeys,
  rangeText,
  takenEdgeIndex,
  writeNodeKeys,
  type KeyEntry,
} from './progress';

const L = (en: string, pt = '') => [
  { lang: 'en', text: en },
  { lang: 'pt', text: pt },
];

const nodes = {
  sm1: { id: 'sm1', type: 'static-md', title: L('Intro'), content: { item: L('hi') } },
  dm1: { id: 'dm1', type: 'dynamic-md', title: L('AI'), content: { prompt: L('write') } },
  q1: {
    id: 'q1',
    type: 'quiz',
    title: L('Quiz'),
    content: {
      items: [
        { question: L('Unkeyed'), options: [{ value: 'a', label: L('A'), correct: true }] },
        { key: 'color', question: L('Colour?', 'Cor?'), options: [{ value: 'red' }, { value: 'blue' }, { label: L('no value') }] },
        { key: 'shape', question: L(''), options: 'broken' },
      ],
    },
  },
  f1: {
    id: 'f1',
    type: 'form',
    title: L('Form'),
    content: {
      items: [
        { key: 'goal', type: 'check', label: L('Goals'), options: [{ value: 'career' }, { value: 'hobby' }] },
        { key: 'level', type: 'radio', label: L(''), options: [{ value: 'low' }] },
        { key: 'pick', type: 'select', label: L('Pick'), options: [] },
        { key: 'essay', type: 'text-area', label: L('Essay') },
        { type: 'text-line', label: L('No key') },
      ],
    },
  },
  b1: { id: 'b1', type: 'bool', title: L('Yes?'), content: { question: L('Sure?') } },
  c1: {
    id: 'c1',
    type: 'choice',
    title: L('Track'),
    content: { state: {}, items: [{ key: 'track', instructions: 'Which track?', criteria: { first: null, second: 'x' } }, { key: 'bare' }] },
  },
  s1: {
    id: 's1',
    type: 'score',
    title: L('Score'),
    content: {
      state: {},
      items: [
        { key: 'quality', instructions: 'How good?', criteria: ['a', 'b', 'c'], points: [0, 'x', 7, -1] },
        { key: 'style', instructions: 'Style?', criteria: 'broken' },
      ],
    },
  },
  s2: { id: 's2', type: 'score', title: L('S'), content: { items: [{ key: 'q', criteria: ['a', 'b'], points: [-3] }] } },
  n1: { id: 'n1', type: 'noul', title: L('Ready'), content: { items: [{ key: 'ready', instructions: 'Ready?' }] } },
};

const slim = (entries: KeyEntry[]) => entries.map((e) => [e.key, e.scale, e.ai, e.label, e.options ?? e.max ?? e.levels]);

describe('key catalogue', () => {
  it.each([
    ['teaching node', nodes.sm1, []],
    ['dynamic node', nodes.dm1, [['dm1.text', 'text', true, 'text', undefined]]],
    [
      'quiz',
      nodes.q1,
      [
        ['q1.score', 'count', false, 'score', 3],
        ['q1.total', 'count', false, 'total', 3],
        ['q1.percent', 'percent', false, 'percent', 100],
        ['q1.color', 'option', false, 'Colour?', ['red', 'blue']],
        ['q1.shape', 'option', false, 'shape', []],
      ],
    ],
    [
      'form',
      nodes.f1,
      [
        ['f1.goal', 'list', false, 'Goals', ['career', 'hobby']],
        ['f1.level', 'option', false, 'level', ['low']],
        ['f1.pick', 'option', false, 'Pick', []],
        ['f1.essay', 'text', false, 'Essay', undefined],
      ],
    ],
    ['bool', nodes.b1, [['b1.answer', 'bool', false, 'answer', undefined]]],
    [
      'choice',
      nodes.c1,
      [
        ['c1.track', 'option', true, 'Which track?', ['first', 'second']],
        ['c1.track-confidence', 'unit', true, 'track-confidence', undefined],
        ['c1.bare', 'option', true, 'bare', []],
        ['c1.bare-confidence', 'unit', true, 'bare-confidence', undefined],
      ],
    ],
    [
      'score with points',
      nodes.s1,
      [
        ['s1.quality', 'level', true, 'How good?', 3],
        ['s1.quality-confidence', 'unit', true, 'quality-confidence', undefined],
        ['s1.quality-points', 'points', true, 'quality-points', 7],
        ['s1.style', 'level', true, 'Style?', 0],
        ['s1.style-confidence', 'unit', true, 'style-confidence', undefined],
        ['s1.total', 'points', true, 'total', undefined],
        ['s1.percent', 'percent', true, 'percent', 100],
      ],
    ],
    ['noul', nodes.n1, [['n1.ready', 'unit', true, 'Ready?', undefined]]],
  ])('%s', (_name, node, expected) => {
    expect(slim(nodeKeyCatalogue(node, 'en'))).toEqual(expected);
  });

  it('takes labels in the language asked for', () => {
    expect(nodeKeyCatalogue(nodes.q1, 'pt-BR')[3].label).toBe('Cor?');
  });

  it('never gives a points maximum below 0', () => {
    expect(nodeKeyCatalogue(nodes.s2, 'en').find((e) => e.key === 's2.q-points')?.max).toBe(0);
  });

  it('covers a course in node order and skips unreadable nodes', () => {
    const course = { nodes: [nodes.b1, 'junk', { id: 'x1', type: 'nope' }, { type: 'bool' }, nodes.dm1] };
    expect(keyCatalogue(course, 'en').map((e) => e.key)).toEqual(['b1.answer', 'dm1.text']);
    expect(keyCatalogue({ nodes: 3 }, 'en')).toEqual([]);
  });
});

const E = (scale: KeyEntry['scale'], extra: Partial<KeyEntry> = {}): KeyEntry => ({
  key: 'x1.k',
  node: 'x1',
  scale,
  ai: false,
  label: 'k',
  ...extra,
});

describe('scales', () => {
  it.each([
    [E('percent'), '0–100', 'gte', 70],
    [E('unit'), '0–1', 'gte', 0.5],
    [E('level', { levels: 5 }), '0–4', 'gte', 3],
    [E('level', { levels: 1 }), '0–0', 'gte', 0],
    [E('level', { levels: 0 }), '0–0', 'gte', 0],
    [E('count', { max: 4 }), '0–4', 'gte', 1],
    [E('count'), '#', 'gte', 1],
    [E('points', { max: 12.5 }), '0–12.5', 'gte', 1],
    [E('points'), 'pts', 'gte', 1],
    [E('option', { options: ['a', 'b'] }), 'a | b', 'eq', 'a'],
    [E('option', { options: [] }), '', 'eq', ''],
    [E('list', { options: ['a', 'b'] }), '[a, b]', 'contains', 'a'],
    [E('bool'), 'true | false', 'eq', true],
    [E('text'), 'text', 'contains', ''],
  ])('%j: range, default operator and value', (entry, range, operator, value) => {
    expect(rangeText(entry)).toBe(range);
    expect(defaultComparison([entry, E('bool')])).toEqual({ key: 'x1.k', operator, value });
  });

  it('offers operators per scale, the default first', () => {
    expect(operatorsFor('percent')).toEqual(['gte', 'gt', 'lte', 'lt', 'eq', 'ne']);
    expect(operatorsFor('option')).toEqual(['eq', 'ne']);
    expect(operatorsFor('list')).toEqual(['contains', 'not-contains']);
    expect(operatorsFor('text')).toEqual(['contains', 'not-contains', 'eq', 'ne']);
    expect(operatorsFor('bool')).toEqual(['eq', 'ne']);
  });

  it('gives an empty comparison for an empty catalogue', () => {
    expect(defaultComparison([])).toEqual({ key: '', operator: 'eq', value: '' });
  });
});

describe('default edge condition', () => {
  const course = {
    info: { 'source-language': 'en' },
    nodes: [
      ...Object.values(nodes),
      { id: 's5', type: 'score', content: { items: [{ key: 'quality', criteria: ['a', 'b', 'c'] }] } },
      { id: 'f2', type: 'form', content: { items: [{ key: 'pick', type: 'radio', options: [] }] } },
      { id: 'f3', type: 'form', content: { items: [{ key: 'goal', type: 'check', options: [{ value: 'x' }] }] } },
    ],
  };
  it.each([
    ['q1', { key: 'q1.score', operator: 'gte', value: 1 }],
    ['b1', { key: 'b1.answer', operator: 'eq', value: true }],
    ['s5', { key: 's5.quality', operator: 'gte', value: 1 }],
    ['c1', { key: 'c1.track', operator: 'eq', value: 'first' }],
    ['n1', { key: 'n1.ready', operator: 'gte', value: 0.5 }],
    ['dm1', { key: 'dm1.text', operator: 'contains', value: '' }],
    ['f2', { key: 'f2.pick', operator: 'contains', value: '' }],
    ['f3', { key: 'f3.goal', operator: 'contains', value: '' }],
    ['sm1', undefined],
    ['zz9', undefined],
  ])('from %s', (id, expected) => {
    expect(defaultEdgeCondition(course, id)).toEqual(expected);
  });
});

describe('routing', () => {
  const base = (start: unknown, edges: unknown[]) => ({
    info: { start },
    nodes: [{ id: 'sm1' }, { id: 'q1' }, { id: 'b1' }, { id: 'sm2' }],
    edges,
  });
  it.each([
    ['start names a node', base('b1', [{ from: 'sm1', to: 'q1' }]), 'b1'],
    ['start names no node: first node nothing leads to', base('zz', [{ from: 'q1', to: 'sm1' }]), 'q1'],
    ['every node is a target: the first node', base(7, [{ from: 'sm1', to: 'q1' }, { from: 'q1', to: 'b1' }, { from: 'b1', to: 'sm2' }, { from: 'sm2', to: 'sm1' }]), 'sm1'],
    ['no nodes', { nodes: [] }, undefined],
    ['nodes not a list', { nodes: {} }, undefined],
  ])('first node: %s', (_name, course, expected) => {
    expect(firstNodeId(course)).toBe(expected);
  });

  const course = {
    nodes: [{ id: 'q1' }, { id: 'sm1' }, { id: 'sm2' }, { id: 'sm3' }],
    edges: [
      { from: 'q1', to: 'sm1', when: { key: 'q1.percent', operator: 'gte', value: 70 } },
      { from: 'sm1', to: 'sm3' },
      { from: 'q1', to: 'sm2', when: null },
      { from: 'q1', to: 'sm3' },
      'junk',
    ],
  };
  it.each([
    [{ 'q1.percent': 80 }, 'sm1', 0],
    [{ 'q1.percent': 50 }, 'sm2', 2],
    [{}, 'sm2', 2],
  ])('next node on %j is %s (edge %d)', (record, next, index) => {
    expect(nextNodeId(course, 'q1', record)).toBe(next);
    expect(takenEdgeIndex(course, 'q1', record)).toBe(index);
  });

  it('ends the course when nothing holds or nothing leaves', () => {
    const only = { nodes: [{ id: 'q1' }], edges: [{ from: 'q1', to: 'sm1', when: { key: 'q1.score', operator: 'eq', value: 1 } }] };
    expect(nextNodeId(only, 'q1', {})).toBeUndefined();
    expect(nextNodeId(course, 'sm3', {})).toBeUndefined();
    expect(nextNodeId({ edges: 'x' }, 'q1', {})).toBeUndefined();
  });
});

describe('writing keys', () => {
  it('replaces a node’s keys as a whole and keeps the others', () => {
    const record = { 'q1.score': 1, 'q1.color': 'red', 'q10.score': 3, 'b1.answer': true };
    expect(writeNodeKeys(record, 'q1', { 'q1.score': 2 })).toEqual({ 'q10.score': 3, 'b1.answer': true, 'q1.score': 2 });
    expect(writeNodeKeys(record, 's1', {})).toEqual(record);
    expect(record['q1.color']).toBe('red');
  });

  it('makes the quiz keys with halves up', () => {
    const quiz = {
      id: 'q3',
      content: {
        items: [
          { key: 'a', options: [{ value: 'x', correct: true }, { value: 'y', correct: false }] },
          { options: [{ value: 'x', correct: false }, { value: 'y', correct: true }] },
          { key: 'c', options: [{ value: 'x', correct: true }] },
          { key: 'd', options: [{ value: 'x', correct: true }] },
          { key: 'e', options: [{ value: 'x', correct: true }] },
          { key: 'f', options: [{ value: 'x', correct: true }] },
          { key: 'g', options: [{ value: 'x', correct: true }] },
          { key: 'h', options: [{ value: 'x', correct: true }] },
        ],
      },
    };
    // 5 right of 8 = 62.5 % → 63
    expect(quizKeys(quiz, [0, 1, 0, 0, 0, null, 9, -1])).toEqual({
      'q3.score': 5,
      'q3.total': 8,
      'q3.percent': 63,
      'q3.a': 'x',
      'q3.c': 'x',
      'q3.d': 'x',
      'q3.e': 'x',
      'q3.f': '',
      'q3.g': '',
      'q3.h': '',
    });
    expect(quizKeys({ id: 'q4', content: { items: [] } }, [])).toEqual({ 'q4.score': 0, 'q4.total': 0, 'q4.percent': 0 });
  });
});

describe('tolerance', () => {
  it('catalogue, routing and defaults never throw on any JSON', () => {
    fc.assert(
      fc.property(fc.jsonValue(), fc.jsonValue(), (course, record) => {
        for (const e of keyCatalogue(course, 'en')) {
          rangeText(e);
          operatorsFor(e.scale);
        }
        firstNodeId(course);
        nextNodeId(course, 'q1', record as Record<string, unknown>);
        defaultEdgeCondition(course, 'q1');
        writeNodeKeys(record as Record<string, unknown>, 'q1', {});
      }),
    );
  });

  it('reads nodes of every type with fields of the wrong type', () => {
    const junk = fc.oneof(fc.jsonValue(), fc.constant(undefined));
    const nodeArb = fc.record({
      id: fc.constantFrom('q1', 'f1', 'b1', 'c1', 's1', 'n1', 'dm1'),
      type: fc.constantFrom('quiz', 'form', 'bool', 'choice', 'score', 'noul', 'dynamic-md'),
      content: fc.oneof(junk, fc.record({ items: fc.oneof(junk, fc.array(fc.dictionary(fc.constantFrom('key', 'criteria', 'points', 'options', 'label', 'question', 'type', 'instructions'), junk))) })),
    });
    fc.assert(
      fc.property(fc.array(nodeArb, { maxLength: 4 }), (list) => {
        for (const e of keyCatalogue({ nodes: list }, 'en')) expect(typeof rangeText(e)).toBe('string');
        for (const n of list) defaultEdgeCondition({ nodes: list }, n.id);
      }),
    );
  });
});
