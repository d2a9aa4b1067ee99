// The rules pass on fixture courses: each fixture is the sound course with one kind of
// fault, and its expected report lines are the exact text the problems panel copies.

import './ensureBuilt';
import { check, reportLines, reportText, RULE_MESSAGES } from './index';
import { courseWith, en, LONG_TEXT, nodeById, soundCourse, translateAll } from './fixtures';
import { countWords } from './quality';
import { isBlank } from './run';

type Obj = Record<string, any>;

const course = courseWith;
const node = nodeById;
const edge = (c: Obj, from: string, to: string, nth = 0): Obj =>
  c.edges.filter((e: Obj) => e.from === from && e.to === to)[nth];
const opt = (value: unknown, correct: unknown, label: unknown = en('An option')): Obj => ({ value, label, correct });
const question = (key: string | undefined, slots: number, correct = 0): Obj => ({
  ...(key === undefined ? {} : { key }),
  question: en('Which one?'),
  options: Array.from({ length: slots }, (_, i) => opt(String.fromCharCode(97 + i), i === correct)),
});
const scoreQ = (key: unknown, extra: Obj = {}): Obj => ({
  key,
  instructions: 'How clear is the answer field? Leave spelling aside.',
  criteria: ['low', 'middle', 'high'],
  ...extra,
});

/** The sound course with its score node replaced by a judgement node of another type. */
function judgeCourse(type: 'choice' | 'noul', items: Obj[], when?: Obj): Obj {
  const id = type === 'choice' ? 'c1' : 'n1';
  return course((c) => {
    const s1 = node(c, 's1');
    s1.id = id;
    s1.type = type;
    s1.content.items = items;
    node(c, 'dm1').content.from = id;
    for (const e of c.edges) {
      if (e.from === 's1') e.from = id;
      if (e.to === 's1') e.to = id;
    }
    edge(c, id, 'dm1').when = when;
  });
}

const ALL_TYPES =
  "['bool', 'choice', 'dynamic-html', 'dynamic-md', 'form', 'noul', 'quiz', 'score', 'static-html', 'static-md']";
const OPERATORS = "['contains', 'eq', 'gt', 'gte', 'lt', 'lte', 'ne', 'not-contains']";
const UNUSED = 'stores data no edge and no prompt ever reads — branch on it or use it in a prompt';

const fixtures: Array<[string, unknown, string[]]> = [
  ['the sound course', soundCourse(), []],
  [
    'a root that is a list',
    [],
    [
      "ERROR   course: missing required field 'info'",
      "ERROR   course: missing required field 'nodes'",
      "ERROR   course: missing required field 'edges'",
      "ERROR   info: missing required field 'course-id'",
      "ERROR   info: missing required field 'source-language'",
      "ERROR   info: missing required field 'other-languages'",
      "ERROR   info: missing required field 'title'",
      "ERROR   info: missing required field 'author'",
      "ERROR   info: missing required field 'version'",
      "ERROR   info: missing required field 'date'",
      "ERROR   info: missing required field 'start'",
      'ERROR   info.source-language: invalid language code None',
      'ERROR   info.other-languages: must be a list (use [] when there are no translations)',
      'ERROR   info.course-id: must be a UUID, found None',
      'ERROR   info.author: must be a non-empty string',
      'ERROR   info.version: must be MAJOR.MINOR.PATCH, found None',
      'ERROR   info.date: must be YYYY-MM-DD, found None',
      'ERROR   info.start: invalid node id None',
      'ERROR   nodes: must be a non-empty list',
      'ERROR   edges: must be a list',
    ],
  ],
  [
    'an unknown root field and a $schema that is not a text',
    course((c) => {
      c.$schema = 5;
      c.extra = true;
    }),
    [
      "ERROR   course: unknown field 'extra' (the format allows no extra fields)",
      'ERROR   $schema: must be a string (the address of the schema)',
    ],
  ],
  [
    'info that is not an object',
    course((c) => {
      c.info = ['x'];
    }),
    ['ERROR   info: expected an object, found list'],
  ],
  [
    'wrong info values',
    course((c) => {
      Object.assign(c.info, {
        'course-id': 12345,
        'source-language': 'EN',
        author: '  ',
        version: '1.0',
        date: '2025-2-1',
        extra: 1,
      });
    }),
    [
      "ERROR   info: unknown field 'extra' (the format allows no extra fields)",
      "ERROR   info.source-language: invalid language code 'EN'",
      'ERROR   info.course-id: must be a UUID, found 12345',
      'ERROR   info.author: must be a non-empty string',
      "ERROR   info.version: must be MAJOR.MINOR.PATCH, found '1.0'",
      "ERROR   info.date: must be YYYY-MM-DD, found '2025-2-1'",
    ],
  ],
  [
    'other languages that repeat, are invalid or name the source',
    course((c) => {
      c.info['other-languages'] = ['en', 'es', 'es', 'EN', null];
      translateAll(c, 'es');
    }),
    [
      "ERROR   info.other-languages: 'en' is the source language and must not be repeated here",
      "ERROR   info.other-languages: 'es' appears twice",
      "ERROR   info.other-languages: invalid language code 'EN'",
      'ERROR   info.other-languages: invalid language code None',
    ],
  ],
  [
    'other languages that are not a list',
    course((c) => {
      c.info['other-languages'] = 'es';
    }),
    ['ERROR   info.other-languages: must be a list (use [] when there are no translations)'],
  ],
  [
    'a date that does not exist',
    course((c) => {
      c.info.date = '2025-02-29';
    }),
    ["ERROR   info.date: must be a real date, found '2025-02-29'"],
  ],
  [
    'a start that is not a node id',
    course((c) => {
      c.info.start = 'x1';
    }),
    ["ERROR   info.start: invalid node id 'x1'"],
  ],
  [
    'a start naming no node',
    course((c) => {
      c.info.start = 'sm9';
    }),
    ["ERROR   info.start: start node 'sm9' does not exist"],
  ],
  [
    'a broken localized list',
    course((c) => {
      c.info.title = [
        { lang: 'en', text: 'Fractions' },
        { lang: 'en', text: 'Again' },
        { lang: 'pt-br', text: 5, note: 1 },
        'Fractions',
        { lang: 'fr', text: ' \u00a0' },
      ];
      c.info.description = [];
    }),
    [
      "ERROR   info.title[1]: language 'en' appears twice",
      "ERROR   info.title[2]: unknown field(s) ['note']",
      "ERROR   info.title[2]: invalid language code 'pt-br' (expected e.g. 'pt', 'en', 'pt-BR')",
      "ERROR   info.title[2]: 'text' must be a string",
      "ERROR   info.title[3]: each entry must be an object with 'lang' and 'text'",
      'ERROR   info.description: description must be a non-empty list of {lang, text} objects',
      "WARNING info.title[4]: language 'fr' is not declared in info",
      'WARNING info.title[4]: empty title',
    ],
  ],
  [
    'a title without the source language',
    course((c) => {
      node(c, 'q1').title = [{ lang: 'fr', text: 'Vérifier' }];
    }),
    [
      "ERROR   node q1.title: missing the source language 'en'",
      "WARNING node q1.title[0]: language 'fr' is not declared in info",
    ],
  ],
  [
    'sections declared badly',
    course((c) => {
      c.info.sections = [
        { number: 1, title: en('Start') },
        { number: 1, title: en('Again') },
        { number: 0, title: [] },
        'Middle',
        { number: 2.5, title: en('Half'), colour: 'red' },
      ];
    }),
    [
      'ERROR   info.sections[1]: section number 1 is declared twice',
      "ERROR   info.sections[2]: 'number' must be an integer >= 1, found 0",
      'ERROR   info.sections[2].title: section title must be a non-empty list of {lang, text} objects',
      'ERROR   info.sections[3]: expected an object, found str',
      "ERROR   info.sections[4]: unknown field 'colour' (the format allows no extra fields)",
      "ERROR   info.sections[4]: 'number' must be an integer >= 1, found 2.5",
    ],
  ],
  [
    'sections that are not a list',
    course((c) => {
      c.info.sections = { number: 1 };
    }),
    ['ERROR   info.sections: must be a list'],
  ],
  [
    'nodes in sections that are not declared or not numbers',
    course((c) => {
      c.info.sections = [{ number: 1, title: en('Start') }];
      node(c, 'q1').section = 3;
      node(c, 'f1').section = 1.5;
    }),
    [
      "ERROR   node f1: 'section' must be an integer >= 1, found 1.5",
      'WARNING node q1: section 3 is not declared in info.sections',
    ],
  ],
  [
    'a system prompt that is blank',
    course((c) => {
      c.info['system-prompt'] = ' ';
    }),
    ['ERROR   info.system-prompt: must be a non-empty string'],
  ],
  [
    'a system prompt that does not mention the language',
    course((c) => {
      c.info['system-prompt'] = 'Reply in Portuguese.';
    }),
    ["WARNING info.system-prompt: does not mention the student's language; add 'Answer in the student's language.'"],
  ],
  [
    'no nodes',
    course((c) => {
      c.nodes = [];
      c.edges = [];
    }),
    ['ERROR   nodes: must be a non-empty list', "ERROR   info.start: start node 'sm1' does not exist"],
  ],
  [
    'a node that is not an object',
    course((c) => {
      c.nodes.splice(1, 0, 'q2');
    }),
    ['ERROR   nodes[1]: each node must be an object'],
  ],
  [
    'a first node whose id is a number',
    course((c) => {
      c.nodes[0].id = 7;
    }),
    [
      'ERROR   nodes[0]: invalid id 7',
      "ERROR   edge sm1 -> q1: 'from' points to 'sm1', which is not a node",
      "ERROR   info.start: start node 'sm1' does not exist",
    ],
  ],
  [
    'a node of an unknown type',
    course((c) => {
      node(c, 'q1').type = 'quizz';
    }),
    [
      `ERROR   node q1: invalid type 'quizz' (one of ${ALL_TYPES})`,
      "ERROR   edge sm1 -> q1: 'to' points to 'q1', which is not a node",
      "ERROR   edge q1 -> f1: 'from' points to 'q1', which is not a node",
      "ERROR   edge q1 -> f1: 'from' points to 'q1', which is not a node",
      'ERROR   graph: no path from the start node reaches: f1, s1, dm1, b1, sm2 (usually a missing edge into them)',
    ],
  ],
  [
    'a text id that is not a node id',
    course((c) => {
      c.nodes.push({ id: 'Q7', type: 'static-md', title: en('Odd'), content: { item: en(LONG_TEXT) } });
    }),
    ["ERROR   node Q7: invalid id 'Q7'"],
  ],
  [
    'two nodes with one id, the second of another type',
    course((c) => {
      c.nodes.push({ id: 'q1', type: 'static-md', title: en('Copy'), content: { item: en(LONG_TEXT) } });
    }),
    ['ERROR   node q1: two nodes use this id', "ERROR   node q1: id does not match type 'static-md' (expected prefix 'sm')"],
  ],
  [
    'node fields missing, unknown or of the wrong shape',
    course((c) => {
      node(c, 'q1').colour = 'red';
      node(c, 'sm1').position = { x: '10', z: 2 };
      node(c, 'sm2').position = 5;
      delete node(c, 'b1').content;
    }),
    [
      "ERROR   node sm1.position: missing required field 'y'",
      "ERROR   node sm1.position: unknown field 'z' (the format allows no extra fields)",
      "ERROR   node sm1.position: 'x' must be a number, found '10'",
      "ERROR   node q1: unknown field 'colour' (the format allows no extra fields)",
      "ERROR   node b1: missing required field 'content'",
      'ERROR   node b1.content: expected an object, found NoneType',
      'ERROR   node sm2.position: expected an object, found int',
      "ERROR   edge b1 -> sm2.when: condition reads 'b1.answer', which no node produces",
    ],
  ],
  [
    'content with a field its type does not have',
    course((c) => {
      node(c, 'sm1').content.prompt = en('Hello');
      delete node(c, 'sm1').content.item;
    }),
    [
      "ERROR   node sm1.content: missing required field 'item'",
      "ERROR   node sm1.content: unknown field 'prompt' (the format allows no extra fields)",
      'ERROR   node sm1.content.item: content must be a non-empty list of {lang, text} objects',
    ],
  ],
  [
    'a short teaching text',
    course((c) => {
      node(c, 'sm2').content.item = en('Too short here.');
    }),
    ['WARNING node sm2: content is very short (3 words) for a teaching node'],
  ],
  [
    'a feedback node writing from a quiz',
    course((c) => {
      node(c, 'dm1').content.from = 'q1';
    }),
    [
      "ERROR   node dm1.content.from: must be the id of a choice, score or noul node, found 'q1'",
      "ERROR   node dm1: writes from 'q1', which is a quiz node and makes no judgement",
    ],
  ],
  [
    'a feedback node writing from a missing judgement',
    course((c) => {
      node(c, 'dm1').content.from = 's9';
    }),
    ["ERROR   node dm1: writes from 's9', which is not a node"],
  ],
  [
    'a dynamic prompt that reads nothing',
    course((c) => {
      node(c, 'dm1').content = { prompt: en('Write a short poem about fractions.') };
    }),
    [
      'WARNING node dm1: dynamic node whose prompt reads no {{STORAGE: key}} — nothing personalises it, consider making it static',
    ],
  ],
  [
    'a feedback prompt that grades again',
    course((c) => {
      node(c, 'dm1').content.prompt = [
        { lang: 'en', text: 'Praise {{STORAGE: f1.text}} warmly.' },
        { lang: 'pt', text: 'Do not re-GRADE {{STORAGE: f1.text}}; score nothing.' },
      ];
    }),
    [
      "WARNING node dm1: writes from the judgement of s1 but its prompt says 'GRADE': the level is already settled, and a feedback that judges again can contradict the number that routed the student -- tell it how to write, not what to decide",
    ],
  ],
  [
    'a judgement whose fallback leads to its own feedback',
    course((c) => {
      edge(c, 's1', 'b1').to = 'dm1';
    }),
    [
      'ERROR   node s1: its unconditional edge leads to dm1, which writes from this very judgement -- that edge is the path taken when no judgement was made, so dm1 would have nothing to write from; send the fallback elsewhere',
    ],
  ],
  [
    'a feedback node reachable around its judgement',
    course((c) => {
      c.edges.splice(2, 0, { from: 'q1', to: 'dm1', when: { key: 'q1.half', operator: 'eq', value: 'b' } });
    }),
    [
      'ERROR   node dm1: writes from the judgement of s1, but there is a path to it that never passes through s1: a student taking that path would reach a node with no judgement to write from',
    ],
  ],
  [
    'a feedback node that is the start',
    course((c) => {
      c.info.start = 'dm1';
    }),
    [
      'ERROR   graph: no path from the start node reaches: sm1, q1, f1, s1 (usually a missing edge into them)',
      'ERROR   node dm1: writes from the judgement of s1, but there is a path to it that never passes through s1: a student taking that path would reach a node with no judgement to write from',
    ],
  ],
  [
    'fallbacks in the middle and twice',
    course((c) => {
      const cond = (value: boolean): Obj => ({ key: 'b1.answer', operator: 'eq', value });
      c.edges = c.edges.filter((e: Obj) => e.from !== 'b1');
      c.edges.push(
        { from: 'b1', to: 'sm2', when: cond(true) },
        { from: 'b1', to: 'sm2' },
        { from: 'b1', to: 'sm2', when: cond(false) },
        { from: 'b1', to: 'sm2' },
      );
    }),
    [
      'ERROR   node b1: the unconditional edge is not last: the following 2 edge(s) are unreachable',
      'WARNING node b1: 2 unconditional edges; only the first can ever be taken',
    ],
  ],
  [
    'conditional edges without a fallback',
    course((c) => {
      c.edges = c.edges.filter((e: Obj) => !((e.from === 'b1' || e.from === 's1') && e.when === undefined));
      c.edges.push({ from: 's1', to: 'b1', when: { key: 's1.clarity', operator: 'lt', value: 1 } });
    }),
    [
      'ERROR   node s1: every outgoing edge is conditional; a judgement the AI could not make leaves the student with nowhere to go — add an unconditional fallback edge last',
      'WARNING node b1: every outgoing edge is conditional; a student matching none of them gets stuck — add an unconditional fallback edge last',
    ],
  ],
  [
    'a null condition, which is conditional',
    course((c) => {
      edge(c, 'b1', 'sm2', 1).when = null;
    }),
    [
      "ERROR   edge b1 -> sm2.when: 'when' must be an object",
      'WARNING node b1: every outgoing edge is conditional; a student matching none of them gets stuck — add an unconditional fallback edge last',
    ],
  ],
  [
    'two endings and an unreachable node',
    course((c) => {
      c.edges = c.edges.filter((e: Obj) => e.from !== 'dm1');
      c.nodes.push({ id: 'sm3', type: 'static-md', title: en('Lost'), content: { item: en(LONG_TEXT) } });
    }),
    [
      'ERROR   graph: no path from the start node reaches: sm3 (usually a missing edge into them)',
      'WARNING graph: several nodes end the course: dm1, sm2 — branches should reunite unless every one of these is a real ending',
    ],
  ],
  [
    'no edges at all',
    course((c) => {
      c.edges = {};
    }),
    [
      'ERROR   edges: must be a list',
      'ERROR   graph: no path from the start node reaches: q1, f1, s1, dm1, b1, sm2 (usually a missing edge into them)',
      `WARNING node q1: ${UNUSED}`,
      `WARNING node s1: ${UNUSED}`,
      `WARNING node b1: ${UNUSED}`,
    ],
  ],
  [
    'edges that are not objects or point nowhere',
    course((c) => {
      c.edges.push('sm2 -> sm1', { from: 'sm2', to: 5 }, { from: 'sm2' }, { from: 'sm2', to: 'sm1', label: 'again' });
    }),
    [
      'ERROR   edges[9]: expected an object, found str',
      "ERROR   edge sm2 -> 5: 'to' points to 5, which is not a node",
      "ERROR   edges[11]: missing required field 'to'",
      "ERROR   edge sm2 -> None: 'to' points to None, which is not a node",
      "ERROR   edges[12]: unknown field 'label' (the format allows no extra fields)",
    ],
  ],
  [
    'conditions that read unproduced keys or keys from downstream',
    course((c) => {
      edge(c, 'q1', 'f1').when = {
        or: [
          { key: 'q1.nope', operator: 'eq', value: 'a' },
          { key: 'b1.answer', operator: 'eq', value: true },
        ],
      };
    }),
    [
      "ERROR   edge q1 -> f1.when.or[0]: condition reads 'q1.nope', which no node produces",
      "WARNING edge q1 -> f1.when.or[1]: 'b1.answer' is produced by b1, which is not on any path to q1; this condition can never hold",
      `WARNING node q1: ${UNUSED}`,
    ],
  ],
  [
    'a group with extra fields and too few members',
    course((c) => {
      edge(c, 'q1', 'f1').when = { and: [{ key: 'q1.half', operator: 'eq', value: 'a' }], x: 1 };
    }),
    [
      "ERROR   edge q1 -> f1.when: an 'and' condition must contain only 'and', found ['x']",
      'ERROR   edge q1 -> f1.when.and: must be a list of at least two conditions',
      `WARNING node q1: ${UNUSED}`,
    ],
  ],
  [
    "a condition with both 'and' and 'or'",
    course((c) => {
      const cmp = { key: 'q1.half', operator: 'eq', value: 'a' };
      edge(c, 'q1', 'f1').when = { or: [cmp, cmp], and: 'all' };
    }),
    [
      "ERROR   edge q1 -> f1.when: an 'and' condition must contain only 'and', found ['or']",
      'ERROR   edge q1 -> f1.when.and: must be a list of at least two conditions',
      `WARNING node q1: ${UNUSED}`,
    ],
  ],
  [
    'comparisons with unknown or missing fields',
    course((c) => {
      edge(c, 'q1', 'f1').when = {
        and: [
          { key: 'q1.half', operator: 'eq', valu: 'a', zz: 1 },
          { key: 'sm1.seen', operator: 'eq', value: true },
        ],
      };
    }),
    [
      "ERROR   edge q1 -> f1.when.and[0]: unknown field(s) ['valu', 'zz'] in condition",
      "ERROR   edge q1 -> f1.when.and[0]: condition is missing 'value'",
      "ERROR   edge q1 -> f1.when.and[1]: invalid key 'sm1.seen' (expected '<node-id>.<name>', e.g. 'q1.percent')",
      `WARNING node q1: ${UNUSED}`,
    ],
  ],
  [
    'a comparison with a bad operator and value',
    course((c) => {
      edge(c, 'q1', 'f1').when = { key: 'q1.half', operator: 'is', value: ['a'] };
    }),
    [
      `ERROR   edge q1 -> f1.when: invalid operator 'is' (one of ${OPERATORS})`,
      "ERROR   edge q1 -> f1.when: 'value' must be a string, number or boolean",
    ],
  ],
  [
    'a comparison nested under nine groups',
    course((c) => {
      const cmp = { key: 'q1.half', operator: 'eq', value: 'a' };
      let cond: Obj = cmp;
      for (let i = 0; i < 9; i++) cond = { and: [cond, cmp] };
      edge(c, 'q1', 'f1').when = cond;
    }),
    [
      'ERROR   edge q1 -> f1.when' + '.and[0]'.repeat(9) + ': condition nested too deeply',
      'ERROR   edge q1 -> f1.when' + '.and[0]'.repeat(8) + '.and[1]: condition nested too deeply',
    ],
  ],
  [
    'an empty quiz with conditions on its own keys and on a question key',
    course((c) => {
      node(c, 'q1').content.items = [];
      c.edges.splice(2, 0, { from: 'q1', to: 'f1', when: { key: 'q1.percent', operator: 'gte', value: 50 } });
    }),
    [
      'ERROR   node q1.content.items: a quiz needs at least one question',
      "ERROR   edge q1 -> f1.when: condition reads 'q1.half', which no node produces",
    ],
  ],
  [
    'quiz question keys',
    course((c) => {
      node(c, 'q1').content.items = [question('Bad', 2), question('score', 2), question('half', 2), question('half', 2)];
    }),
    [
      "ERROR   node q1.content.items[0]: invalid 'key' 'Bad' (lowercase letters, digits and hyphens)",
      "ERROR   node q1.content.items[1]: 'key' cannot be 'score' — the quiz already produces it",
      "ERROR   node q1.content.items[3]: key 'half' is used twice in this quiz",
      'WARNING node q1.content: the correct answer is option A in every question of this quiz — shuffle the options',
      'WARNING quizzes: the correct answer is option A in every question of the whole course — shuffle the options',
    ],
  ],
  [
    'quiz questions and options of the wrong shape',
    course((c) => {
      node(c, 'q1').content.items = [
        { key: 'half', question: en('Which?'), options: [opt('a', true)] },
        7,
        {
          question: en('Which?'),
          feedback: [],
          options: [opt('a', 'true'), opt('a', false), opt('B1', true, []), 5, { value: 'c', label: en('C') }],
        },
        { key: null, question: en('Which?'), options: [opt('a', true), opt('b', true)] },
        { question: en('Which?'), options: [opt('a', false), opt('b', false)] },
      ];
    }),
    [
      'ERROR   node q1.content.items[0].options: a question needs at least two options',
      'ERROR   node q1.content.items[1]: expected an object, found int',
      'ERROR   node q1.content.items[2].feedback: feedback must be a non-empty list of {lang, text} objects',
      "ERROR   node q1.content.items[2].options[0]: 'correct' must be true or false",
      "ERROR   node q1.content.items[2].options[1]: option value 'a' is used twice in this question",
      "ERROR   node q1.content.items[2].options[2]: invalid 'value' 'B1' (lowercase letters, digits and hyphens)",
      'ERROR   node q1.content.items[2].options[2].label: option label must be a non-empty list of {lang, text} objects',
      'ERROR   node q1.content.items[2].options[3]: expected an object, found int',
      "ERROR   node q1.content.items[2].options[4]: missing required field 'correct'",
      "ERROR   node q1.content.items[2].options[4]: 'correct' must be true or false",
      'ERROR   node q1.content.items[3].options: exactly one option must be correct, found 2',
      'ERROR   node q1.content.items[4].options: exactly one option must be correct, found 0',
    ],
  ],
  [
    'an empty form',
    course((c) => {
      node(c, 'f1').content.items = [];
    }),
    [
      'ERROR   node f1.content.items: a form needs at least one field',
      'ERROR   node s1 prompt: {{STORAGE: f1.text}} reads a key no node produces',
      'ERROR   node dm1 prompt: {{STORAGE: f1.text}} reads a key no node produces',
    ],
  ],
  [
    'a writing task without instructions',
    course((c) => {
      delete node(c, 'f1').content.instructions;
    }),
    [
      "WARNING node f1.content: a single text-area and no 'instructions': a writing task needs its assignment -- what to write, how long, and what will be judged",
    ],
  ],
  [
    'form fields of every wrong kind',
    course((c) => {
      const label = en('Answer');
      node(c, 'f1').content.items = [
        { key: 'text', type: 'text-area', label, 'min-words': 100, 'max-words': 50 },
        { key: 'text', type: 'radio', label, 'min-words': 5, options: [{ value: 'a', label: en('A') }] },
        { key: 'Pick', type: 'slider', label, 'min-words': 0, required: 'yes', options: 5 },
        {
          key: 'pick',
          type: 'check',
          label,
          options: [
            { value: 'a', label: en('A') },
            { value: 'a', label: en('B') },
            { value: 'A', label: en('C'), x: 1 },
          ],
        },
        { key: 'line', type: 'text-line', label, options: [], 'max-words': 10, 'min-words': 10 },
      ];
      node(c, 'dm1').content.prompt = en('Write warm feedback on {{STORAGE: f1.text}}, {{STORAGE: f1.pick}} and {{STORAGE: f1.line}}');
    }),
    [
      "ERROR   node f1.content.items[0]: 'max-words' (50) is below 'min-words' (100): no answer can satisfy both",
      "ERROR   node f1.content.items[1]: field key 'text' is used twice in this form",
      "ERROR   node f1.content.items[1]: a 'radio' field counts no words, so it takes no 'min-words'",
      "ERROR   node f1.content.items[1].options: a 'radio' field needs at least two options",
      "ERROR   node f1.content.items[2]: invalid 'key' 'Pick' (lowercase letters, digits and hyphens)",
      "ERROR   node f1.content.items[2]: invalid field type 'slider' (one of ['check', 'radio', 'select', 'text-area', 'text-line'])",
      "ERROR   node f1.content.items[2]: 'required' must be true or false",
      "ERROR   node f1.content.items[2]: 'min-words' must be a whole number >= 1, found 0",
      "ERROR   node f1.content.items[3].options[1]: option value 'a' is used twice in this field",
      "ERROR   node f1.content.items[3].options[2]: unknown field 'x' (the format allows no extra fields)",
      "ERROR   node f1.content.items[3].options[2]: invalid 'value' 'A'",
      "ERROR   node f1.content.items[4].options: a 'text-line' field must not have options",
    ],
  ],
  [
    'a bool node with broken labels and default',
    course((c) => {
      Object.assign(node(c, 'b1').content, { 'yes-label': [], 'no-label': en(' '), default: 'yes' });
    }),
    [
      'ERROR   node b1.content.yes-label: yes-label must be a non-empty list of {lang, text} objects',
      'ERROR   node b1.content.default: must be true or false',
      'WARNING node b1.content.no-label[0]: empty no-label',
    ],
  ],
  [
    'an empty judgement state',
    course((c) => {
      node(c, 's1').content.state = {};
    }),
    [
      'ERROR   node s1.content.state: the state the AI judges must be an object of named fields, e.g. {"task": "...", "answer": "{{STORAGE: f1.text}}"}',
    ],
  ],
  [
    'state fields of the wrong name or value',
    course((c) => {
      node(c, 's1').content.state = { Task: 'Judge {{STORAGE: f1.text}}', parts: ['a', 5], size: 3 };
    }),
    [
      'ERROR   node s1.content.state.Task: a field name is lowercase letters, digits and hyphens',
      'ERROR   node s1.content.state.parts[1]: must be a text',
      'ERROR   node s1.content.state.size: must be a text, or a list of texts',
    ],
  ],
  [
    'a state that reads nothing',
    course((c) => {
      node(c, 's1').content.state = { task: 'Explain why 2/4 equals 1/2.' };
    }),
    [
      'WARNING node s1: the state reads no {{STORAGE: key}}, so the AI judges the same thing for every student and the node always takes the same edge',
    ],
  ],
  [
    'a state that reads an earlier mark',
    course((c) => {
      node(c, 's1').content.state.mark = ['{{STORAGE: q1.score}}', '{{STORAGE: q1.percent}}', '{{STORAGE: s1.clarity}}'];
    }),
    [
      "WARNING node s1: the state field 'mark' reads 'q1.percent', a mark already given: the AI would anchor on it instead of judging for itself -- give the judgement the work and the task, not an earlier verdict",
    ],
  ],
  [
    'a judgement without questions',
    course((c) => {
      node(c, 's1').content.items = [];
    }),
    [
      'ERROR   node s1.content.items: a judgement node needs at least one question',
      "ERROR   edge s1 -> dm1.when: condition reads 's1.clarity', which no node produces",
    ],
  ],
  [
    'judgement question keys and instructions',
    course((c) => {
      node(c, 's1').content.items = [
        scoreQ('Bad'),
        scoreQ('grade-points'),
        scoreQ('level-confidence'),
        scoreQ('total'),
        scoreQ('clarity'),
        scoreQ('clarity'),
        scoreQ('depth', { instructions: ' ' }),
        'depth',
      ];
    }),
    [
      "ERROR   node s1.content.items[0].key: must be a name like 'track': lowercase letters, digits and -",
      "ERROR   node s1.content.items[1].key: cannot end in '-points': the node produces that key on its own",
      "ERROR   node s1.content.items[2].key: cannot end in '-confidence': the node produces that key on its own",
      "ERROR   node s1.content.items[3].key: 'total' is what a score node produces for the whole node; name the question after what it judges",
      "ERROR   node s1.content.items[5].key: 'clarity' is used twice in the same node",
      'ERROR   node s1.content.items[6].instructions: the question the AI answers must be a non-empty string',
      'ERROR   node s1.content.items[7]: expected an object, found str',
    ],
  ],
  [
    'score criteria and points',
    course((c) => {
      node(c, 's1').content.items = [
        scoreQ('clarity', { criteria: 'three levels' }),
        scoreQ('b', { criteria: ['one'] }),
        scoreQ('c', { criteria: ['x', ' ', 5] }),
        scoreQ('d', { points: 'many' }),
        scoreQ('e', { points: [0, '10', -1] }),
        scoreQ('f', { points: [0, -5, 'x'] }),
        scoreQ('g', { criteria: ['a', 'b', 'c', 'd'], points: [0, 10, 20] }),
        scoreQ('h', { points: [0, 100, 50] }),
        scoreQ('i', { criteria: ['a', 'b', 'c', 'd'], points: [0, 50, 50, 100] }),
      ];
      edge(c, 's1', 'dm1').when = { key: 's1.g-points', operator: 'gte', value: 10 };
    }),
    [
      'ERROR   node s1.content.items[0].criteria: must be the levels of the scale, in order, from the low end to the high end',
      'ERROR   node s1.content.items[1].criteria: a scale has between 2 and 10 levels, got 1',
      'ERROR   node s1.content.items[2].criteria[1]: each level must say what it means',
      'ERROR   node s1.content.items[2].criteria[2]: each level must say what it means',
      "ERROR   node s1.content.items[3].points: must be a list of numbers, one per level of 'criteria'",
      "ERROR   node s1.content.items[4].points[1]: must be a number, found '10'",
      'ERROR   node s1.content.items[5].points[1]: must be 0 or more, found -5',
      'ERROR   node s1.content.items[6].points: 3 point value(s) for 4 level(s): there must be exactly one per level, in the same order',
      'WARNING node s1.content.items[7].points: the points do not rise with the levels (0, 100, 50): a higher level worth less than a lower one is almost always a typo',
    ],
  ],
  [
    'a level compared beyond its scale',
    course((c) => {
      edge(c, 's1', 'dm1').when = {
        or: [
          { key: 's1.clarity', operator: 'gt', value: 2 },
          { key: 's1.clarity', operator: 'gte', value: 70 },
        ],
      };
    }),
    [
      "WARNING edge s1 -> dm1.when.or[1]: 's1.clarity' runs from 0 to 2, over the levels of its own question, so comparing it against 70 never holds. For a grade out of 100 give the question 'points' and test s1.percent",
    ],
  ],
  [
    'placeholders that are invalid, unproduced or downstream',
    course((c) => {
      node(c, 's1').content.state.answer = '{{STORAGE: f1.text}} {{ STORAGE:Bad }} {{STORAGE: q9.x}} {{STORAGE:  b1.answer }}';
    }),
    [
      "ERROR   node s1 prompt: {{STORAGE: Bad}} is not a valid key ('<node-id>.<name>')",
      'ERROR   node s1 prompt: {{STORAGE: q9.x}} reads a key no node produces',
      'WARNING node s1 prompt: {{STORAGE: b1.answer}} is produced by b1, which the student may not have reached before s1; the value will be empty',
    ],
  ],
  [
    'data that nothing reads',
    course((c) => {
      c.edges = c.edges.filter((e: Obj) => !(e.from === 'b1' && e.when));
    }),
    [`WARNING node b1: ${UNUSED}`],
  ],
  [
    'choice criteria',
    judgeCourse(
      'choice',
      [
        { key: 'track', instructions: 'Which track fits the answer field?', criteria: { first: null } },
        { key: 'other', instructions: 'Which?', criteria: 5, points: [1, 2] },
        {
          key: 'wide',
          instructions: 'Which?',
          criteria: Object.fromEntries(Array.from({ length: 256 }, (_, i) => [`o${i}`, null])),
        },
        { key: 'names', instructions: 'Which?', criteria: { Good: 'x', ok: 5, fine: null } },
        { key: 'total', instructions: 'Which?', criteria: { a: null, b: null } },
      ],
      { key: 'c1.track', operator: 'eq', value: 'first' },
    ),
    [
      'ERROR   node c1.content.items[0].criteria: a choice needs at least two options',
      "ERROR   node c1.content.items[1]: unknown field 'points' (the format allows no extra fields)",
      'ERROR   node c1.content.items[1].criteria: must be a map of the name of each option to what it covers',
      'ERROR   node c1.content.items[2].criteria: a choice takes at most 255 options, got 256',
      "ERROR   node c1.content.items[3].criteria: the option 'Good' must be a name the edges can compare to: lowercase letters, digits and -",
      'ERROR   node c1.content.items[3].criteria.ok: must be a text saying what the option covers, or null',
      "ERROR   node c1.content.items[4].key: 'total' is what a score node produces for the whole node; name the question after what it judges",
    ],
  ],
  [
    'noul criteria',
    judgeCourse(
      'noul',
      [
        { key: 'ready', instructions: 'Is the answer field ready?' },
        { key: 'b', instructions: 'Is it?', criteria: null },
        { key: 'c', instructions: 'Is it?', criteria: [] },
        { key: 'd', instructions: 'Is it?', criteria: { true: ' ', maybe: 'x', false: 'no' } },
      ],
      { key: 'n1.ready', operator: 'gte', value: 0.5 },
    ),
    [
      "ERROR   node n1.content.items[2].criteria: must say what 'true' and what 'false' cover",
      'ERROR   node n1.content.items[3].criteria.true: must be a non-empty text',
      "ERROR   node n1.content.items[3].criteria: 'maybe' is not a field here: only 'true' and 'false' are",
    ],
  ],
  [
    'a few texts without a translation',
    course((c) => {
      c.info['other-languages'] = ['es', 'de'];
      translateAll(c, 'es');
      translateAll(c, 'de');
      node(c, 'q1').title.pop();
      node(c, 'b1').content.question.splice(1, 1);
    }),
    [
      "WARNING translations: 1 text(s) have no 'de' version (node q1.title)",
      "WARNING translations: 1 text(s) have no 'es' version (node b1.content.question)",
    ],
  ],
  [
    'many texts without a translation',
    course((c) => {
      c.info['other-languages'] = ['es'];
    }),
    [
      "WARNING translations: 16 text(s) have no 'es' version (info.title, node sm1.title, node sm1.content.item and 13 more)",
    ],
  ],
];

describe('report lines of fixture courses', () => {
  test.each(fixtures)('%s', (_name, value, lines) => {
    expect(reportLines(check(value))).toEqual(lines);
  });

  test('every rule of the rules pass is exercised by some fixture', () => {
    const seen = new Set<string>();
    for (const [, value] of fixtures) for (const p of check(value).issues) seen.add(p.code);
    const spreads = [
      [0, 0, 0, 0, 2],
      [0, 0, 1],
    ].map((slots) => course((c) => (node(c, 'q1').content.items = slots.map((s) => question(undefined, 3, s)))));
    for (const v of spreads) for (const p of check(v).issues) seen.add(p.code);
    const missing = Object.keys(RULE_MESSAGES).filter((id) => !seen.has('rule.' + id));
    expect(missing).toEqual([]);
  });
});

describe('the run order', () => {
  test('errors come before warnings, each in the order found', () => {
    const value = course((c) => {
      node(c, 'sm2').content.item = en('Short.');
      c.info.version = 'one';
      node(c, 'b1').content.default = 1;
    });
    expect(reportText(check(value))).toBe(
      [
        "ERROR   info.version: must be MAJOR.MINOR.PATCH, found 'one'",
        'ERROR   node b1.content.default: must be true or false',
        'WARNING node sm2: content is very short (1 words) for a teaching node',
      ].join('\n'),
    );
  });

  test('a node of the second appearance of an id keeps the first place in node order', () => {
    const value = course((c) => {
      c.nodes.push({ id: 'sm1', type: 'static-md', title: en('Again'), content: { item: en(LONG_TEXT) } });
      c.nodes.push({ id: 'sm3', type: 'static-md', title: en('Lost'), content: { item: en(LONG_TEXT) } });
      c.nodes.push({ id: 'sm4', type: 'static-md', title: en('Lost'), content: { item: en(LONG_TEXT) } });
    });
    expect(reportLines(check(value))).toEqual([
      'ERROR   node sm1: two nodes use this id',
      'ERROR   graph: no path from the start node reaches: sm3, sm4 (usually a missing edge into them)',
    ]);
  });
});

describe('quality thresholds', () => {
  const words = (n: number): string => Array.from({ length: n }, (_, i) => `w${i}`).join(' \n\t');
  test.each([
    [[39], 'WARNING node sm2: content is very short (39 words) for a teaching node'],
    [[40], undefined],
    [[40, 12], 'WARNING node sm2: content is very short (12 words) for a teaching node'],
    [[0], 'WARNING node sm2: content is very short (0 words) for a teaching node'],
  ])('teaching text of %j words', (counts, line) => {
    const value = course((c) => {
      if (counts.length > 1) {
        c.info['other-languages'] = ['es'];
        translateAll(c, 'es');
      }
      node(c, 'sm2').content.item = counts.map((n, i) => ({ lang: i === 0 ? 'en' : 'es', text: words(n) }));
    });
    const lines = reportLines(check(value)).filter((l) => !l.includes('empty content'));
    expect(lines).toEqual(line ? [line] : []);
  });

  test.each([
    ['Do not re-grade it.', 'grade'],
    ['Do not regrade it.', undefined],
    ['Write the Grading notes.', 'Grading'],
    ['The grade_a file.', undefined],
    ['Pre-graded work; also assess it.', 'graded'],
    ['Evaluating, rated, scores.', 'Evaluating'],
    ['Accurate ratings.', undefined],
  ])('a feedback prompt saying %j', (text, word) => {
    const value = course((c) => {
      node(c, 'dm1').content.prompt = en(`${text} {{STORAGE: f1.text}}`);
    });
    const lines = reportLines(check(value));
    if (word === undefined) expect(lines).toEqual([]);
    else expect(lines).toEqual([expect.stringContaining(`but its prompt says '${word}':`)]);
  });

  test.each([
    [[0, 0, 0, 1, 2], []],
    [[0, 0, 0, 0, 2], ['option A in 4 of 5 questions of this quiz', 'option A in 4 of 5 questions of the whole course']],
    [[1, 1, 0], ['option B in 2 of 3 questions of this quiz', 'option B in 2 of 3 questions of the whole course']],
    [[2, 0, 0, 2], []],
    [[1, 1], []],
  ])('correct answers at %j', (slots, expected) => {
    const value = course((c) => {
      node(c, 'q1').content.items = (slots as number[]).map((s) => question(undefined, 3, s));
      edge(c, 'q1', 'f1').when = { key: 'q1.percent', operator: 'gte', value: 50 };
    });
    const lines = reportLines(check(value));
    expect(lines).toEqual((expected as string[]).map((e) => expect.stringContaining(e)));
  });

  test('the course-wide spread counts every quiz, in node order', () => {
    const value = course((c) => {
      node(c, 'q1').content.items = [question(undefined, 2, 1), question(undefined, 2, 1)];
      edge(c, 'q1', 'f1').when = { key: 'q1.percent', operator: 'gte', value: 50 };
      const q2 = { id: 'q2', type: 'quiz', title: en('More'), content: { items: [question(undefined, 2, 1)] } };
      c.nodes.splice(2, 0, q2);
      edge(c, 'q1', 'f1', 1).to = 'q2';
      c.edges.push({ from: 'q2', to: 'f1', when: { key: 'q2.score', operator: 'gte', value: 1 } }, { from: 'q2', to: 'f1' });
    });
    expect(reportLines(check(value))).toEqual([
      'WARNING quizzes: the correct answer is option B in every question of the whole course — shuffle the options',
    ]);
  });

  test.each([
    ['Use the LANGUAGE of the student.', []],
    ['Languages: answer in several.', []],
    ['Reply in Portuguese.', ['system-prompt-language']],
  ])('system prompt %j', (prompt, rules) => {
    const value = course((c) => (c.info['system-prompt'] = prompt));
    expect(check(value).issues.map((p) => p.code.slice(5))).toEqual(rules);
  });
});

describe('graph rules', () => {
  test('a course without edges gives no upstream warnings', () => {
    const value = course((c) => {
      c.edges = [];
      c.nodes = c.nodes.filter((n: Obj) => n.id === 'dm1' || n.id === 'f1');
      c.info.start = 'f1';
      node(c, 'dm1').content = { prompt: en('Write about {{STORAGE: f1.text}}') };
    });
    expect(reportLines(check(value))).toEqual([
      'ERROR   graph: no path from the start node reaches: dm1 (usually a missing edge into them)',
    ]);
  });

  test('with the start missing, unproduced keys are still reported but nothing about reach', () => {
    const value = course((c) => {
      c.info.start = 'sm9';
      edge(c, 'q1', 'f1').when = { key: 'b1.answer', operator: 'eq', value: true };
      node(c, 'dm1').content.prompt = en('About {{STORAGE: f1.nope}}');
    });
    expect(reportLines(check(value))).toEqual([
      "ERROR   info.start: start node 'sm9' does not exist",
      'ERROR   node dm1 prompt: {{STORAGE: f1.nope}} reads a key no node produces',
      `WARNING node q1: ${UNUSED}`,
    ]);
  });

  test('a key produced on a sibling branch is not upstream', () => {
    const value = course((c) => {
      edge(c, 'dm1', 'b1').to = 'sm2';
      edge(c, 'b1', 'sm2').when = {
        and: [
          { key: 'b1.answer', operator: 'eq', value: true },
          { key: 'dm1.text', operator: 'contains', value: 'well done' },
        ],
      };
    });
    expect(reportLines(check(value))).toEqual([
      "WARNING edge b1 -> sm2.when.and[1]: 'dm1.text' is produced by dm1, which is not on any path to b1; this condition can never hold",
    ]);
  });

  test('a form read only by a judgement instruction counts as read', () => {
    const value = course((c) => {
      node(c, 's1').content.state = { task: 'Explain.', answer: 'see the question' };
      node(c, 's1').content.items[0].instructions = 'How clear is {{STORAGE: f1.text}}?';
      node(c, 'dm1').content.prompt = en('Write warm feedback.');
    });
    expect(reportLines(check(value))).toEqual([
      'WARNING node s1: the state reads no {{STORAGE: key}}, so the AI judges the same thing for every student and the node always takes the same edge',
    ]);
  });

  test('the same placeholder in two language versions is reported twice', () => {
    const value = course((c) => {
      node(c, 'dm1').content.prompt = [
        { lang: 'en', text: 'About {{STORAGE: q1.nope}}' },
        { lang: 'pt', text: 'Sobre {{STORAGE: q1.nope}}' },
      ];
    });
    expect(reportLines(check(value))).toEqual([
      'ERROR   node dm1 prompt: {{STORAGE: q1.nope}} reads a key no node produces',
      'ERROR   node dm1 prompt: {{STORAGE: q1.nope}} reads a key no node produces',
    ]);
  });
});

describe('info dates', () => {
  test.each([
    ['2024-02-29', []],
    ['2000-02-29', []],
    ['1900-02-29', ['date-real']],
    ['2025-02-29', ['date-real']],
    ['2025-04-31', ['date-real']],
    ['2025-12-31', []],
    ['2025-13-01', ['date-real']],
    ['2025-00-10', ['date-real']],
    ['2025-01-00', ['date-real']],
    ['0000-01-01', ['date-real']],
    ['0001-01-01', []],
    ['2025-2-1', ['date-format']],
    ['2025-02-01T00:00', ['date-format']],
    [20250201, ['date-format']],
  ])('%j', (date, rules) => {
    const value = course((c) => (c.info.date = date));
    expect(check(value).issues.filter((p) => p.source === 'rules').map((p) => p.code.slice(5))).toEqual(rules);
  });
});

describe('white space is the Unicode White_Space set', () => {
  test.each([
    ['', true],
    [' \t\n\r\u000b\u000c', true],
    ['\u0085\u00a0\u1680\u2000\u200a\u2028\u2029\u202f\u205f\u3000', true],
    ['\ufeff', false],
    ['\u200b', false],
    [' x ', false],
  ])('%j blank: %s', (text, blank) => {
    expect(isBlank(text)).toBe(blank);
  });

  test.each([
    ['one two  three', 3],
    ['a\u0085b\u3000c\u00a0d', 4],
    ['a\ufeffb\u200bc', 1],
    ['  \n ', 0],
    ['\u00e9t\u00e9 na praia', 3],
  ])('%j has %i words', (text, count) => {
    expect(countWords(text)).toBe(count);
  });
});
