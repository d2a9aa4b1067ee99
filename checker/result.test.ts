// The value notation, the schema pass (filters, codes, places, de-duplication), the
// merge of the two passes, and how problems are displayed and navigated to.

import './ensureBuilt';
import {
  check,
  displayMessage,
  displayPlace,
  fillTemplate,
  merge,
  navigationTarget,
  render,
  renderNames,
  reportLines,
  schemaPass,
  typeName,
  type Lookup,
  type Problem,
} from './index';
import { courseWith, en, nodeById, soundCourse } from './fixtures';

type Obj = Record<string, any>;

const course = courseWith;
const node = nodeById;
const brief = (ps: Problem[]): string[] => ps.map((p) => `${p.where}: ${p.message}`);

describe('value notation', () => {
  test.each([
    [undefined, 'None'],
    [null, 'None'],
    [true, 'True'],
    [false, 'False'],
    [2.0, '2'],
    [-0.5, '-0.5'],
    [1e21, '1e+21'],
    [NaN, 'nan'],
    [Infinity, 'inf'],
    [-Infinity, '-inf'],
    ['plain', "'plain'"],
    ["it's", `"it's"`],
    [`it's "x"`, `'it\\'s "x"'`],
    ['say "hi"', `'say "hi"'`],
    ['back\\slash', "'back\\\\slash'"],
    ['a\nb\rc\td', "'a\\nb\\rc\\td'"],
    ['\u0000\u001f\u007f\u0080\u009f\u00a0é', "'\\x00\\x1f\\x7f\\x80\\x9f\u00a0é'"],
    ['😀', "'😀'"],
    [[1, 'a', null, [true]], "[1, 'a', None, [True]]"],
    [{ a: 1, "b'": [false] }, `{'a': 1, "b'": [False]}`],
    [[], '[]'],
    [{}, '{}'],
  ])('%j renders as %s', (value, text) => {
    expect(render(value)).toBe(text);
  });

  test('lists of names are sorted by code units', () => {
    expect(renderNames(['foo', 'and', 'Zed', 'é'])).toBe("['Zed', 'and', 'foo', 'é']");
  });

  test('deeply nested values render without exhausting the stack', () => {
    let deep: unknown = 'x';
    for (let i = 0; i < 100000; i++) deep = [deep];
    expect(render(deep).startsWith('[[[')).toBe(true);
  });

  test.each([
    [null, 'NoneType'],
    [true, 'bool'],
    [3, 'int'],
    [3.5, 'float'],
    ['s', 'str'],
    [[], 'list'],
    [{}, 'dict'],
  ])('type name of %j is %s', (value, name) => {
    expect(typeName(value)).toBe(name);
  });

  test('templates fill known names and keep every other brace text', () => {
    expect(fillTemplate('{label} of {lang, text} {{STORAGE: {key}}} {other} {n}', { label: 'title', key: 'q1.x', n: 0.5 })).toBe(
      'title of {lang, text} {{STORAGE: q1.x}} {other} 0.5',
    );
  });
});

describe('schema pass', () => {
  test('a sound course gives nothing', () => {
    expect(schemaPass(soundCourse())).toEqual([]);
  });

  test('a judgement start gets its own message at info.start', () => {
    const problems = schemaPass(course((c) => (c.info.start = 'c1')));
    expect(problems).toEqual([
      {
        level: 'error',
        where: 'info.start',
        message: 'the start cannot be a choice, score or noul node: at the start there is nothing to judge',
        code: 'ajv.start',
        params: {},
        source: 'schema',
      },
    ]);
  });

  test('a broken condition is one problem at the condition, not its branches', () => {
    const value = course((c) => {
      c.edges[1].when = { and: [{ key: 'q1.half', operator: 'is', value: 'a' }, { or: [] }] };
    });
    const problems = schemaPass(value);
    expect(problems.map((p) => [p.where, p.code, p.edge])).toEqual([['edge q1 -> f1.when', 'ajv.condition', 1]]);
    expect(problems[0].message).toBe(
      'invalid condition: use a comparison {key, operator, value} or an and/or group with two or more conditions',
    );
  });

  test('the correct-option rule speaks only when nothing else is wrong with the options', () => {
    const none = course((c) => (node(c, 'q1').content.items[0].options[0].correct = false));
    expect(brief(schemaPass(none))).toEqual(['node q1.content.items.0.options: exactly one option must have correct: true']);
    const short = course((c) => {
      node(c, 'q1').content.items[0].options = [{ value: 'a', label: en('A'), correct: false }];
    });
    expect(brief(schemaPass(short))).toEqual(['node q1.content.items.0.options: needs at least 2 items']);
  });

  test('a type-dependent rule reports the failing branch, not its condition', () => {
    const value = course((c) => {
      c.nodes.push({ id: 'sm9', type: 'quiz', title: en('Odd'), content: { items: [] } });
    });
    expect(brief(schemaPass(value))).toEqual([
      'node sm9.id: does not match the pattern ^q[0-9]+$',
      'node sm9.content.items: needs at least 1 items',
    ]);
  });

  test.each([
    [(c: Obj) => (c.extra = 1), 'course', "unknown field 'extra' (the format allows no extra fields)", 'ajv.additional'],
    [(c: Obj) => delete c.info.author, 'info', "missing required field 'author'", 'ajv.required'],
    [(c: Obj) => (c.info['course-id'] = 'abc'), 'info.course-id', 'is not a valid uuid', 'ajv.format'],
    [(c: Obj) => (c.$schema = 'no scheme here'), '$schema', 'is not a valid uri', 'ajv.format'],
    [(c: Obj) => (c.info.date = '2025-02-30'), 'info.date', 'is not a valid date', 'ajv.format'],
    [(c: Obj) => (c.info['other-languages'] = ['es', 'es']), 'info.other-languages', 'has repeated items', 'ajv.unique'],
    [(c: Obj) => (c.info.author = ''), 'info.author', 'must not be empty', 'ajv.minLength'],
    [(c: Obj) => (c.nodes[0].section = 0), 'node sm1.section', 'should be at least 1', 'ajv.minimum'],
    [(c: Obj) => (c.nodes[0].section = 'one'), 'node sm1.section', 'should be of type integer', 'ajv.type'],
    [(c: Obj) => (node(c, 's1').content.items[0].key = 'total'), 'node s1.content.items.0.key', 'value not allowed here (a reserved name, or a field that does not fit this type)', 'ajv.not'],
    [(c: Obj) => (node(c, 'f1').content.items[0].type = 'slider'), 'node f1.content.items.0.type', 'should be one of: text-line, text-area, radio, check, select', 'ajv.enum'],
  ])('%#: %s gets %s', (mutate, where, message, code) => {
    const problems = schemaPass(course(mutate));
    expect(problems).toContainEqual(expect.objectContaining({ where, message, code, level: 'error', source: 'schema' }));
  });

  test.each([
    ['course-id', 'urn:uuid:0b6f9a52-3c1d-4e8f-9a7b-2c4d6e8f0a1b', true],
    ['course-id', '0B6F9A52-3C1D-4E8F-9A7B-2C4D6E8F0A1B', true],
    ['course-id', '0b6f9a52-3c1d-4e8f-9a7b-2c4d6e8f0a1', false],
    ['date', '2024-02-29', true],
    ['date', '2023-02-29', false],
  ])('format of info.%s %s valid: %s', (field, value, valid) => {
    const problems = schemaPass(course((c) => (c.info[field] = value)));
    expect(problems.map((p) => p.code)).toEqual(valid ? [] : ['ajv.format']);
  });

  test.each([
    ['https://mirelto.org/graph/schema/v1/', true],
    ['urn:isbn:0451450523', true],
    ['mirelto.org/graph/schema/v1/', false],
    ['/graph/schema/v1/', false],
  ])('$schema %s is a URI: %s', (value, valid) => {
    expect(schemaPass(course((c) => (c.$schema = value))).map((p) => p.code)).toEqual(valid ? [] : ['ajv.format']);
  });

  test('choice option names break the property-name rule', () => {
    const value = course((c) => {
      const s1 = node(c, 's1');
      Object.assign(s1, { id: 'c1', type: 'choice' });
      s1.content.items = [{ key: 'track', instructions: 'Which?', criteria: { Good: null, ok: null } }];
    });
    expect(schemaPass(value).map((p) => p.code)).toContain('ajv.propertyName');
  });

  test('places of nodes without a text id and of edges with a missing end', () => {
    const value = course((c) => {
      c.nodes[1].id = 5;
      c.edges[0] = { from: 'sm1', when: 3 };
    });
    const problems = schemaPass(value);
    expect(problems).toContainEqual(expect.objectContaining({ where: 'nodes[1]', message: 'should be of type string' }));
    expect(problems.find((p) => p.where === 'nodes[1]')?.node).toBeUndefined();
    expect(problems).toContainEqual(
      expect.objectContaining({ where: 'edge sm1 -> undefined', message: "missing required field 'to'", edge: 0 }),
    );
    expect(problems).toContainEqual(expect.objectContaining({ where: 'edge sm1 -> undefined.when', edge: 0 }));
  });

  test('a problem with the place and message of an earlier one is dropped', () => {
    const value = course((c) => {
      c.edges[1].colour = 'red';
      c.edges[2].when = { key: 'q1.half', operator: 'eq', value: 'b' };
      c.edges[2].colour = 'red';
      c.edges.push({ from: 'q1', to: 'f1' });
    });
    const problems = schemaPass(value).filter((p) => p.code === 'ajv.additional');
    expect(problems.map((p) => [p.where, p.edge])).toEqual([['edge q1 -> f1', 1]]);
  });

  test('anything at all is validated without throwing', () => {
    for (const value of [undefined, null, 5, 'x', [], [1, [2]], { nodes: 7 }, { edges: [null, 'x'] }]) {
      expect(Array.isArray(schemaPass(value))).toBe(true);
    }
  });
});

describe('merge', () => {
  const question = (c: Obj) => node(c, 'q1').content.items[0];

  test('schema problems survive next to rules warnings only', () => {
    const warned = course((c) => {
      question(c).key = null;
      c.edges[1].when.key = 'q1.percent';
      node(c, 'q1').title.push({ lang: 'fr', text: 'Vérifier' });
    });
    const result = check(warned);
    expect(result.issues.map((p) => [p.source, p.level, p.where])).toEqual([
      ['schema', 'error', 'node q1.content.items.0.key'],
      ['rules', 'warning', 'node q1.title[1]'],
    ]);
    expect(result.errors).toBe(1);
    expect(result.warnings).toBe(1);

    const errored = course((c) => {
      question(c).key = null;
      c.edges[1].when.key = 'q1.percent';
      node(c, 'q1').colour = 'red';
    });
    expect(check(errored).issues.map((p) => [p.source, p.where, p.code])).toEqual([
      ['rules', 'node q1', 'rule.unknown-field'],
    ]);
  });

  test('spots: the node, else the edge, else the first part of the place', () => {
    const p = (where: string, source: 'rules' | 'schema', extra: Partial<Problem> = {}): Problem => ({
      level: 'error',
      where,
      message: where,
      code: source === 'rules' ? 'rule.x' : 'ajv.x',
      params: {},
      source,
      ...extra,
    });
    const rules = [p('info.title[0]', 'rules'), p('edge a -> b.when', 'rules', { edge: 3 }), p('nodes[2]', 'rules')];
    const schema = [
      p('info.start', 'schema'),
      p('edge a -> b', 'schema', { edge: 3 }),
      p('edge a -> b', 'schema', { edge: 4 }),
      p('nodes[2]', 'schema'),
      p('node q1.title', 'schema', { node: 'q1' }),
      p('graph', 'schema'),
    ];
    expect(merge(rules, schema).issues.map((x) => `${x.source} ${x.where}`)).toEqual([
      'rules info.title[0]',
      'rules edge a -> b.when',
      'rules nodes[2]',
      'schema edge a -> b',
      'schema node q1.title',
      'schema graph',
    ]);
  });

  test('byNode and byEdge hold each problem in list order', () => {
    const value = course((c) => {
      node(c, 'b1').content.default = 'yes';
      c.edges[1].when = { key: 'q1.nope', operator: 'eq', value: 'a' };
      node(c, 'b1').title.push({ lang: 'fr', text: 'Plus?' });
    });
    const result = check(value);
    expect(Object.keys(result.byNode)).toEqual(['b1', 'q1']);
    expect(result.byNode.b1.map((p) => p.code)).toEqual(['rule.true-false', 'rule.lang-undeclared']);
    expect(result.byNode.q1.map((p) => p.code)).toEqual(['rule.data-unused']);
    expect(result.byEdge[1].map((p) => p.code)).toEqual(['rule.key-unproduced']);
    expect(result.byEdge[1][0].node).toBeUndefined();
  });

  test('report lines leave the schema pass out', () => {
    const value = course((c) => {
      c.$schema = 'no scheme here';
      node(c, 'sm2').content.item = en('Short.');
    });
    expect(check(value).issues.map((p) => p.source)).toEqual(['schema', 'rules']);
    expect(reportLines(check(value))).toEqual(['WARNING node sm2: content is very short (1 words) for a teaching node']);
  });
});

describe('display in the interface language', () => {
  const catalogue: Record<string, string> = {
    'rule.text-empty': '{label} vazio',
    'rule.spread-all': 'a resposta certa é a opção {letter} em todas as perguntas de {scope}',
    'rule.word.option-label': 'rótulo de opção',
    'rule.word.this-quiz': 'este questionário',
    'where.node': 'nó',
    'where.graph': 'grafo',
    'where.translations': 'traduções',
  };
  const lookup: Lookup = (key, params) => (key in catalogue ? fillTemplate(catalogue[key], params) : undefined);
  const problem = (code: string, where: string, params: Problem['params'], message = 'english'): Problem => ({
    level: 'warning',
    where,
    message,
    code,
    params,
    source: 'rules',
  });

  test('messages come from the catalogue with their word params translated', () => {
    expect(displayMessage(problem('rule.text-empty', 'node q1.title[0]', { label: 'option label' }), lookup)).toBe(
      'rótulo de opção vazio',
    );
    expect(
      displayMessage(problem('rule.spread-all', 'node q1.content', { letter: 'A', scope: 'this quiz' }), lookup),
    ).toBe('a resposta certa é a opção A em todas as perguntas de este questionário');
    expect(displayMessage(problem('rule.text-empty', 'x', { label: 'title' }), lookup)).toBe('title vazio');
  });

  test('without a catalogue entry the stored English message is shown', () => {
    expect(displayMessage(problem('rule.no-fallback', 'node q1', {}, 'every outgoing edge…'), lookup)).toBe(
      'every outgoing edge…',
    );
    expect(displayMessage(problem('ajv.required', 'info', { field: 'author' }, "missing required field 'author'"), () => undefined)).toBe(
      "missing required field 'author'",
    );
  });

  test.each([
    ['node q1.content.items[0]', 'nó q1.content.items[0]'],
    ['graph', 'grafo'],
    ['translations', 'traduções'],
    ['nodes[2]', 'nodes[2]'],
    ['edge a -> b', 'edge a -> b'],
    ['info.title[0]', 'info.title[0]'],
  ])('place %s shows as %s', (where, shown) => {
    expect(displayPlace(problem('rule.x', where, {}), lookup)).toBe(shown);
  });
});

describe('navigation', () => {
  const at = (where: string, extra: Partial<Problem> = {}): Problem => ({
    level: 'error',
    where,
    message: '',
    code: 'rule.x',
    params: {},
    source: 'rules',
    ...extra,
  });
  test.each([
    [at('node q1.title', { node: 'q1' }), { kind: 'node', node: 'q1' }],
    [at('edge q1 -> f1.when', { edge: 2 }), { kind: 'edge', edge: 2 }],
    [at('node q1 prompt', { node: 'q1', edge: 2 }), { kind: 'node', node: 'q1' }],
    [at('info.title[0]'), { kind: 'info' }],
    [at('info'), { kind: 'info' }],
    [at('translations'), { kind: 'info' }],
    [at('graph'), null],
    [at('quizzes'), null],
    [at('course'), null],
    [at('nodes[1]'), null],
    [at('edges[0]'), null],
  ])('%#: %j', (p, target) => {
    expect(navigationTarget(p)).toEqual(target);
  });

  test('the node of a rules problem is read from its place', () => {
    const value = course((c) => {
      node(c, 'q1').content.items[0].options[0].label = [];
      c.nodes.push({ id: 'Q7', type: 'static-md', title: en('x'), content: { item: en('y') } });
    });
    const issues = check(value).issues.filter((p) => p.source === 'rules');
    expect(issues.map((p) => [p.where, p.node])).toEqual([
      ['node q1.content.items[0].options[0].label', 'q1'],
      ['node Q7', undefined],
    ]);
  });
});
