// The course schema document: it compiles under a strict 2020-12 validator, describes
// every definition and property, and accepts and refuses the courses the format does.

import Ajv2020 from 'ajv/dist/2020';
import addFormats from 'ajv-formats';
import standaloneCode from 'ajv/dist/standalone';
import { createRequire } from 'node:module';
import schema from '../checker/schema/course.schema.json';
import {
  FORM_FIELD_TYPE_DESCRIPTIONS,
  FORM_FIELD_TYPES,
  NODE_TYPE_DESCRIPTIONS,
  NODE_TYPES,
  OPERATOR_DESCRIPTIONS,
  OPERATORS,
  TYPE_PREFIX,
} from './model';
import { COURSE_SCHEMA_ID, newCourse, nodeTemplate } from './templates';

type Json = Record<string, unknown>;
type Mutate = (c: Json) => void;

const warnings: unknown[] = [];
const ajv = new Ajv2020({
  allErrors: true,
  strict: true,
  // 'required' inside 'not' names members declared by the enclosing object, on purpose.
  strictRequired: false,
  allowUnionTypes: true,
  logger: { log: () => {}, warn: (...a: unknown[]) => warnings.push(a), error: (...a: unknown[]) => warnings.push(a) },
});
addFormats(ajv);
ajv.addKeyword({ keyword: 'x-enumDescriptions', schemaType: 'object' });
const validate = ajv.compile(schema);

const clone = <T>(v: T): T => structuredClone(v);
const defs = (schema as unknown as { $defs: Record<string, Json> }).$defs;

function richCourse(): Json {
  const en = (text: string) => [{ lang: 'pt', text: text + ' (pt)' }, { lang: 'en', text }];
  return {
    $schema: COURSE_SCHEMA_ID,
    info: {
      'course-id': '3f0c2a4e-8b1d-4c6f-9a7e-2d5b8c1e0f93',
      'source-language': 'pt',
      'other-languages': ['en'],
      title: en('Water'),
      description: en('About water'),
      author: 'Ana',
      version: '1.2.3',
      date: '2024-02-29',
      start: 'sm1',
      sections: [{ number: 1, title: en('Start') }, { number: 2, title: en('Essay') }],
      'system-prompt': "Answer in the student's language.",
    },
    nodes: [
      { id: 'sm1', type: 'static-md', position: { x: 0, y: -10.5 }, title: en('Hi'), content: { item: en('# Hi $x^2$') } },
      { id: 'sh1', type: 'static-html', title: en('Box'), content: { item: en('<b>x</b>') } },
      { id: 'q1', type: 'quiz', title: en('Quiz'), content: { items: [
        { key: 'capital', question: en('Capital?'), options: [
          { value: 'a', label: en('Lisbon'), correct: true },
          { value: 'b', label: en('Porto'), correct: false },
          { value: 'c', label: en('Faro'), correct: false },
        ], feedback: en('It is Lisbon.') },
        { question: en('2+2?'), options: [{ value: 'four', label: en('4'), correct: true }, { value: 'five', label: en('5'), correct: false }] },
      ] } },
      { id: 'f1', type: 'form', section: 2, title: en('Essay'), content: { instructions: en('Write.'), items: [
        { key: 'text', type: 'text-area', label: en('Essay'), required: true, 'min-words': 50, 'max-words': 300 },
        { key: 'likes', type: 'check', label: en('Likes'), options: [{ value: 'rain', label: en('Rain') }, { value: 'sea', label: en('Sea') }] },
        { key: 'name', type: 'text-line', label: en('Name') },
      ] } },
      { id: 'b1', type: 'bool', title: en('More?'), content: { question: en('More?'), 'yes-label': en('Sure'), 'no-label': en('No'), default: false } },
      { id: 's1', type: 'score', title: en('Grade'), content: {
        state: { task: 'Write on water.', answer: '{{STORAGE: f1.text}}', extra: ['a', 'b'] },
        items: [{ key: 'clarity', instructions: "How clear is 'answer'?", criteria: ['low', 'mid', 'high'], points: [0, 1.5, 3] }],
      } },
      { id: 'c1', type: 'choice', title: en('Track'), content: { state: { answer: '{{STORAGE: f1.text}}' },
        items: [{ key: 'track', instructions: 'Which track?', criteria: { visual: 'Pictures', verbal: null, unclear: 'Neither' } }] } },
      { id: 'n1', type: 'noul', title: en('Ready'), content: { state: { answer: 'x' },
        items: [{ key: 'ready', instructions: 'Ready?', criteria: { true: 'Yes when…', false: 'No when…' } }, { key: 'done', instructions: 'Done?' }] } },
      { id: 'dm1', type: 'dynamic-md', title: en('Feedback'), content: { prompt: [{ lang: 'en', text: 'Say why.' }], from: 's1' } },
      { id: 'dh1', type: 'dynamic-html', title: en('Page'), content: { prompt: [{ lang: 'en', text: 'Build it.' }] } },
    ],
    edges: [
      { from: 'sm1', to: 'q1' },
      { from: 'q1', to: 'f1', when: { and: [{ key: 'q1.percent', operator: 'gte', value: 50 }, { or: [
        { key: 'q1.capital', operator: 'eq', value: 'a' }, { key: 'b1.answer', operator: 'ne', value: true }] }] } },
      { from: 'q1', to: 'sh1' },
      { from: 's1', to: 'dm1', when: { key: 's1.clarity', operator: 'lt', value: 1 } },
      { from: 's1', to: 'c1' },
    ],
  };
}

function errorsOf(course: unknown): { keyword: string; instancePath: string }[] {
  return validate(course) ? [] : (validate.errors ?? []).map((e) => ({ keyword: e.keyword, instancePath: e.instancePath }));
}

describe('course schema document', () => {
  it('compiles under a strict 2020-12 validator without warnings', () => {
    expect(typeof validate).toBe('function');
    expect(warnings).toEqual([]);
  });

  it('builds into a standalone validator that judges like the compiled one', () => {
    const build = new Ajv2020({ allErrors: true, strict: false, code: { source: true } });
    addFormats(build);
    build.addKeyword('x-enumDescriptions');
    const source = standaloneCode(build, build.compile(schema));
    const module = { exports: {} as { default?: unknown } };
    new Function('module', 'exports', 'require', source)(module, module.exports, createRequire(import.meta.url));
    const standalone = (module.exports.default ?? module.exports) as typeof validate;
    const broken = richCourse();
    (broken.info as Json).start = 's1';
    expect(standalone(richCourse())).toBe(true);
    expect(standalone(broken)).toBe(false);
    expect(standalone.errors?.map((e) => [e.keyword, e.instancePath])).toEqual([['pattern', '/info/start']]);
  });

  it('is titled Course and identified by the schema identifier', () => {
    expect(schema.$schema).toBe('https://json-schema.org/draft/2020-12/schema');
    expect(schema.title).toBe('Course');
    expect(schema.$id).toBe(COURSE_SCHEMA_ID);
    expect(schema.$id.endsWith('/graph/schema/v1/')).toBe(true);
  });

  it('lists its definitions in the order of the model', () => {
    expect(Object.keys(defs)).toEqual([
      'courseInfo', 'langCode', 'section', 'localizedText', 'localizedTextList', 'nodeType', 'node', 'nodePosition',
      'staticMdContent', 'staticHtmlContent', 'dynamicMdContent', 'dynamicHtmlContent', 'feedbackFrom', 'quizContent',
      'quizQuestion', 'quizOption', 'formContent', 'formField', 'formOption', 'boolContent', 'judgeState', 'judgeKey',
      'judgeInstructions', 'choiceContent', 'choiceQuestion', 'scoreContent', 'scoreQuestion', 'noulContent',
      'noulQuestion', 'edge', 'edgeCondition', 'comparison', 'andCondition', 'orCondition',
    ]);
  });

  it('describes the root, every definition and every property', () => {
    const missing: string[] = [];
    const need = (where: string, s: Json) => {
      if (typeof s.description !== 'string' || s.description.trim() === '') missing.push(where);
    };
    need('root', schema as unknown as Json);
    const props = (where: string, s: Json) => {
      for (const [name, p] of Object.entries((s.properties ?? {}) as Record<string, Json>)) {
        need(`${where}.${name}`, p);
        props(`${where}.${name}`, p);
      }
    };
    props('root', schema as unknown as Json);
    for (const [name, d] of Object.entries(defs)) {
      need(name, d);
      props(name, d);
    }
    expect(missing).toEqual([]);
  });

  it('carries the three enum description tables word for word', () => {
    const nodeType = defs.nodeType as { enum: string[]; 'x-enumDescriptions': Record<string, string> };
    expect(nodeType.enum).toEqual([...NODE_TYPES]);
    expect(nodeType['x-enumDescriptions']).toEqual(NODE_TYPE_DESCRIPTIONS);
    expect(nodeType['x-enumDescriptions'].noul).toBe(
      'A yes/no question the AI answers with the probability that the answer is yes, from 0 to 1. The probability is stored and read by the edges leaving the node, which compare it against a threshold the author chooses.',
    );
    const fieldType = (defs.formField.properties as Record<string, { enum: string[]; 'x-enumDescriptions': object }>).type;
    expect(fieldType.enum).toEqual([...FORM_FIELD_TYPES]);
    expect(fieldType['x-enumDescriptions']).toEqual(FORM_FIELD_TYPE_DESCRIPTIONS);
    const operator = (defs.comparison.properties as Record<string, { enum: string[]; 'x-enumDescriptions': object }>).operator;
    expect(operator.enum).toEqual([...OPERATORS]);
    expect(operator['x-enumDescriptions']).toEqual(OPERATOR_DESCRIPTIONS);
  });

  it('accepts a rich course using every node type and condition shape', () => {
    expect(errorsOf(richCourse())).toEqual([]);
  });

  it('accepts a new course once it has an author, and flags only the empty author without one', () => {
    expect(errorsOf(newCourse('pt', 'Novo curso', 'Ana'))).toEqual([]);
    expect(errorsOf(newCourse('en', 'New course'))).toEqual([{ keyword: 'minLength', instancePath: '/info/author' }]);
  });

  it('accepts every node template in shape: only empty texts are left to fill', () => {
    for (const type of NODE_TYPES) {
      const course = richCourse();
      (course.nodes as unknown[]).push(nodeTemplate(type, TYPE_PREFIX[type] + '9', ['pt', 'en'], 3));
      // A failed `then` also reports its `if`; only the empty texts themselves remain.
      const errs = errorsOf(course).filter((e) => e.keyword !== 'minLength' && e.keyword !== 'if');
      expect({ type, errs }).toEqual({ type, errs: [] });
    }
  });

  type Case = [string, Mutate, string, string];
  const node = (c: Json, id: string) => (c.nodes as Json[]).find((n) => n.id === id) as Json & { content: Json };
  const firstItem = (c: Json, id: string) => (node(c, id).content.items as Json[])[0];
  const options = (count: number) => Object.fromEntries(Array.from({ length: count }, (_, i) => [`o${i}`, null]));

  const refused: Case[] = [
    ['a start on a judgement node', (c) => ((c.info as Json).start = 'c1'), 'pattern', '/info/start'],
    ['other languages with a repeat', (c) => ((c.info as Json)['other-languages'] = ['en', 'en']), 'uniqueItems', '/info/other-languages'],
    ['an unreal date', (c) => ((c.info as Json).date = '2023-02-29'), 'format', '/info/date'],
    ['a course id that is not a UUID', (c) => ((c.info as Json)['course-id'] = 'abc'), 'format', '/info/course-id'],
    ['a language code in capitals', (c) => ((c.info as Json)['source-language'] = 'PT'), 'pattern', '/info/source-language'],
    ['a schema address without a scheme', (c) => (c.$schema = 'graph/schema/v1/'), 'format', '/$schema'],
    ['an unknown root field', (c) => (c.extra = 1), 'additionalProperties', ''],
    ['no nodes', (c) => (c.nodes = []), 'minItems', '/nodes'],
    ['a node id of another type', (c) => (node(c, 'q1').id = 'sm7'), 'pattern', '/nodes/2/id'],
    ['content of another type', (c) => (node(c, 'q1').content = { item: [{ lang: 'pt', text: '' }] }), 'required', '/nodes/2/content'],
    ['a section below 1', (c) => (node(c, 'sm1').section = 0), 'minimum', '/nodes/0/section'],
    ['a position with an extra field', (c) => (node(c, 'sm1').position = { x: 1, y: 2, z: 3 }), 'additionalProperties', '/nodes/0/position'],
    ['two correct quiz options', (c) => (((firstItem(c, 'q1').options as Json[])[1]).correct = true), 'contains', '/nodes/2/content/items/0/options'],
    ['no correct quiz option', (c) => (((firstItem(c, 'q1').options as Json[])[0]).correct = false), 'contains', '/nodes/2/content/items/0/options'],
    ['a quiz key percent', (c) => (firstItem(c, 'q1').key = 'percent'), 'not', '/nodes/2/content/items/0/key'],
    ['a radio field without options', (c) => ((node(c, 'f1').content.items as Json[])[1].type = 'radio') && delete (node(c, 'f1').content.items as Json[])[1].options, 'required', '/nodes/3/content/items/1'],
    ['a choice field counting words', (c) => ((node(c, 'f1').content.items as Json[])[1]['min-words'] = 3), 'not', '/nodes/3/content/items/1'],
    ['a text field with options', (c) => ((node(c, 'f1').content.items as Json[])[2].options = [{ value: 'a', label: [{ lang: 'pt', text: '' }] }, { value: 'b', label: [{ lang: 'pt', text: '' }] }]), 'not', '/nodes/3/content/items/2'],
    ['an unknown form field type', (c) => ((node(c, 'f1').content.items as Json[])[2].type = 'date'), 'enum', '/nodes/3/content/items/2/type'],
    ['a judgement key total', (c) => (firstItem(c, 's1').key = 'total'), 'not', '/nodes/5/content/items/0/key'],
    ['a judgement key ending in -points', (c) => (firstItem(c, 'c1').key = 'track-points'), 'not', '/nodes/6/content/items/0/key'],
    ['a judgement key ending in -confidence', (c) => (firstItem(c, 'n1').key = 'ready-confidence'), 'not', '/nodes/7/content/items/0/key'],
    ['an empty judgement state', (c) => (node(c, 's1').content.state = {}), 'minProperties', '/nodes/5/content/state'],
    ['a state field holding a number', (c) => ((node(c, 's1').content.state as Json).task = 3), 'type', '/nodes/5/content/state/task'],
    ['a state field name in capitals', (c) => ((node(c, 's1').content.state as Json).Task = 'x'), 'propertyNames', '/nodes/5/content/state'],
    ['eleven score levels', (c) => (firstItem(c, 's1').criteria = Array(11).fill('x')), 'maxItems', '/nodes/5/content/items/0/criteria'],
    ['a negative point value', (c) => (firstItem(c, 's1').points = [0, -1, 3]), 'minimum', '/nodes/5/content/items/0/points/1'],
    ['empty judge instructions', (c) => (firstItem(c, 's1').instructions = ''), 'minLength', '/nodes/5/content/items/0/instructions'],
    ['256 choice options', (c) => (firstItem(c, 'c1').criteria = options(256)), 'maxProperties', '/nodes/6/content/items/0/criteria'],
    ['one choice option', (c) => (firstItem(c, 'c1').criteria = options(1)), 'minProperties', '/nodes/6/content/items/0/criteria'],
    ['a choice option named in capitals', (c) => (firstItem(c, 'c1').criteria = { Yes: null, no: null }), 'propertyNames', '/nodes/6/content/items/0/criteria'],
    ['a choice option text that is a number', (c) => (firstItem(c, 'c1').criteria = { yes: 1, no: null }), 'type', '/nodes/6/content/items/0/criteria/yes'],
    ['an empty noul criterion', (c) => (firstItem(c, 'n1').criteria = { true: '' }), 'minLength', '/nodes/7/content/items/0/criteria/true'],
    ['feedback from a non-judgement node', (c) => (node(c, 'dm1').content.from = 'q1'), 'pattern', '/nodes/8/content/from'],
    ['a one-member and group', (c) => ((c.edges as Json[])[3].when = { and: [{ key: 's1.clarity', operator: 'lt', value: 1 }] }), 'oneOf', '/edges/3/when'],
    ['an unknown operator', (c) => ((c.edges as Json[])[3].when = { key: 's1.clarity', operator: 'le', value: 1 }), 'oneOf', '/edges/3/when'],
    ['a condition on a teaching node', (c) => ((c.edges as Json[])[3].when = { key: 'sm1.text', operator: 'eq', value: 'x' }), 'oneOf', '/edges/3/when'],
    ['a comparison value that is a list', (c) => ((c.edges as Json[])[3].when = { key: 's1.clarity', operator: 'eq', value: [1] }), 'oneOf', '/edges/3/when'],
    ['an edge without its target', (c) => delete (c.edges as Json[])[0].to, 'required', '/edges/0'],
  ];

  it.each(refused)('refuses %s', (_name, mutate, keyword, instancePath) => {
    const course = richCourse();
    mutate(course);
    expect(errorsOf(course)).toContainEqual({ keyword, instancePath });
  });

  const accepted: [string, Mutate][] = [
    ['no other languages', (c) => ((c.info as Json)['other-languages'] = [])],
    ['exactly 255 choice options', (c) => (firstItem(c, 'c1').criteria = options(255))],
    ['exactly 10 score levels with 10 points', (c) => {
      firstItem(c, 's1').criteria = Array(10).fill('x');
      firstItem(c, 's1').points = Array(10).fill(1);
    }],
    ['a dated region code', (c) => ((c.info as Json)['other-languages'] = ['pt-BR', 'en'])],
    ['a start on a bool node', (c) => ((c.info as Json).start = 'b1')],
    ['a question without key', (c) => delete firstItem(c, 'q1').key],
  ];

  it.each(accepted)('accepts %s', (_name, mutate) => {
    const course = richCourse();
    mutate(course);
    expect(errorsOf(course)).toEqual([]);
  });
});
