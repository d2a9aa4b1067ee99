// Course fixtures for the checker's tests and benchmark: a small sound course that
// raises no problem at all, and a generator of large realistic courses.

type Obj = Record<string, unknown>;

export const LONG_TEXT =
  'Fractions describe parts of a whole. When a pizza is cut into eight equal slices and you eat three, ' +
  'you have eaten three eighths of it. The number on top counts the parts you take and the number below ' +
  'counts the equal parts the whole was cut into, so both numbers matter.';

export const en = (text: string): Obj[] => [{ lang: 'en', text }];

/** A sound course: every node reachable, one ending, every stored key read, no warnings. */
export function soundCourse(): Obj {
  return {
    $schema: 'https://mirelto.org/graph/schema/v1/',
    info: {
      'course-id': '0b6f9a52-3c1d-4e8f-9a7b-2c4d6e8f0a1b',
      'source-language': 'en',
      'other-languages': [],
      title: en('Fractions'),
      author: 'Ana Lima',
      version: '1.0.0',
      date: '2025-03-14',
      start: 'sm1',
      'system-prompt': "Answer in the student's language.",
    },
    nodes: [
      { id: 'sm1', type: 'static-md', title: en('Welcome'), content: { item: en(LONG_TEXT) } },
      {
        id: 'q1',
        type: 'quiz',
        title: en('Check'),
        content: {
          items: [
            {
              key: 'half',
              question: en('Which fraction is one half?'),
              options: [
                { value: 'a', label: en('1/2'), correct: true },
                { value: 'b', label: en('2/1'), correct: false },
              ],
            },
          ],
        },
      },
      {
        id: 'f1',
        type: 'form',
        title: en('Explain'),
        content: {
          instructions: en('Explain in a paragraph why 2/4 equals 1/2.'),
          items: [{ key: 'text', type: 'text-area', label: en('Your explanation'), required: true }],
        },
      },
      {
        id: 's1',
        type: 'score',
        title: en('Explanation level'),
        content: {
          state: { task: 'Explain why 2/4 equals 1/2.', answer: '{{STORAGE: f1.text}}' },
          items: [
            {
              key: 'clarity',
              instructions: 'How clear is the answer field as an explanation? Leave spelling aside.',
              criteria: ['unclear', 'partly clear', 'clear'],
              points: [0, 50, 100],
            },
          ],
        },
      },
      {
        id: 'dm1',
        type: 'dynamic-md',
        title: en('Feedback'),
        content: { prompt: en('Write warm feedback on this explanation: {{STORAGE: f1.text}}'), from: 's1' },
      },
      { id: 'b1', type: 'bool', title: en('More?'), content: { question: en('Do you want more practice?') } },
      { id: 'sm2', type: 'static-md', title: en('The end'), content: { item: en(LONG_TEXT) } },
    ],
    edges: [
      { from: 'sm1', to: 'q1' },
      { from: 'q1', to: 'f1', when: { key: 'q1.half', operator: 'eq', value: 'a' } },
      { from: 'q1', to: 'f1' },
      { from: 'f1', to: 's1' },
      { from: 's1', to: 'dm1', when: { key: 's1.clarity', operator: 'gte', value: 1 } },
      { from: 's1', to: 'b1' },
      { from: 'dm1', to: 'b1' },
      { from: 'b1', to: 'sm2', when: { key: 'b1.answer', operator: 'eq', value: true } },
      { from: 'b1', to: 'sm2' },
    ],
  };
}

/** Adds a version in `lang` (the English text) to every localized text list of a course. */
// Tests reach freely into the course they break, hence the loose type.
type Loose = Record<string, any>;

/** The sound course with `mutate` applied: what the tests build their faults from. */
export function courseWith(mutate: (c: Loose) => void): Loose {
  const c = soundCourse() as Loose;
  mutate(c);
  return c;
}

export const nodeById = (c: Loose, id: string): Loose => c.nodes.find((n: Loose) => n.id === id);

export function translateAll(value: unknown, lang: string): void {
  if (Array.isArray(value)) {
    const isList =
      value.length > 0 &&
      value.every((e) => typeof e === 'object' && e !== null && !Array.isArray(e) && 'lang' in e && 'text' in e);
    if (isList) {
      value.push({ lang, text: (value[0] as Obj).text });
      return;
    }
    for (const v of value) translateAll(v, lang);
  } else if (typeof value === 'object' && value !== null) {
    for (const v of Object.values(value)) translateAll(v, lang);
  }
}

/** A small deterministic random source, so generated courses are the same on every run. */
function random(seed: number): () => number {
  let s = seed >>> 0 || 1;
  return () => {
    s ^= s << 13;
    s >>>= 0;
    s ^= s >>> 17;
    s ^= s << 5;
    s >>>= 0;
    return s / 4294967296;
  };
}

const pt = (text: string): Obj[] => [
  { lang: 'en', text },
  { lang: 'pt', text: `${text} (pt)` },
];

/**
 * A generated course of about `size` nodes in segments of ten: teaching text, quiz,
 * writing task, score with its feedback, yes/no, choice, AI page, probability and a
 * web page; about 1.5 edges per node, conditions reading earlier segments, a
 * practice loop now and then, placeholders in prompts and states, two languages.
 */
export function generatedCourse(size: number, seed = 7): Obj {
  const rnd = random(seed);
  const segments = Math.max(1, Math.round(size / 10));
  const nodes: Obj[] = [];
  const edges: Obj[] = [];
  const sections: Obj[] = [];
  for (let k = 1; k <= segments; k++) {
    const id = (p: string): string => `${p}${k}`;
    const section = Math.ceil(k / 10);
    if ((k - 1) % 10 === 0) sections.push({ number: section, title: pt(`Unit ${section}`) });
    const at = (i: number): Obj => ({ x: i * 220, y: k * 160 });
    const base = (p: string, type: string, i: number, content: Obj): Obj => ({
      id: id(p),
      type,
      section,
      position: at(i),
      title: pt(`${type} ${k}`),
      content,
    });
    const correct = Math.floor(rnd() * 3);
    const previous = k > 1 ? `{{STORAGE: q${k - 1}.percent}}` : '';
    nodes.push(
      base('sm', 'static-md', 0, { item: pt(`Lesson ${k}. ${LONG_TEXT}`) }),
      base('q', 'quiz', 1, {
        items: [0, 1, 2].map((j) => ({
          key: `item-${j}`,
          question: pt(`Question ${j} of lesson ${k}?`),
          options: [0, 1, 2].map((m) => ({ value: `o${m}`, label: pt(`Option ${m}`), correct: m === (correct + j) % 3 })),
          feedback: pt('Because of the rule seen in the lesson.'),
        })),
      }),
      base('f', 'form', 2, {
        instructions: pt(`Explain lesson ${k} in your own words.`),
        items: [
          { key: 'text', type: 'text-area', label: pt('Your explanation'), required: true, 'min-words': 20 },
          {
            key: 'mood',
            type: 'radio',
            label: pt('How do you feel?'),
            options: [
              { value: 'fine', label: pt('Fine') },
              { value: 'lost', label: pt('Lost') },
            ],
          },
        ],
      }),
      base('s', 'score', 3, {
        state: { task: `Explain lesson ${k}.`, answer: `{{STORAGE: f${k}.text}}` },
        items: [
          {
            key: 'clarity',
            instructions: 'How clear is the answer field? Leave spelling aside.',
            criteria: ['unclear', 'partly clear', 'clear'],
            points: [0, 50, 100],
          },
        ],
      }),
      base('dm', 'dynamic-md', 4, {
        prompt: [{ lang: 'en', text: `Write warm feedback on {{STORAGE: f${k}.text}} ${previous}` }],
        from: id('s'),
      }),
      base('b', 'bool', 5, { question: pt('Do you want more practice?'), 'yes-label': pt('Yes'), 'no-label': pt('No') }),
      base('c', 'choice', 6, {
        state: { answer: `{{STORAGE: f${k}.text}}`, mood: `{{STORAGE: f${k}.mood}}` },
        items: [
          {
            key: 'track',
            instructions: 'Which track suits the answer field best?',
            criteria: { visual: 'Diagrams help most.', verbal: 'Words help most.', unclear: null },
          },
        ],
      }),
      base('dh', 'dynamic-html', 7, {
        prompt: [{ lang: 'en', text: `Build a page for a {{STORAGE: c${k}.track}} learner about lesson ${k}.` }],
      }),
      base('n', 'noul', 8, {
        state: { answer: `{{STORAGE: f${k}.text}}` },
        items: [{ key: 'ready', instructions: 'Is the student in the answer field ready to move on?' }],
      }),
      base('sh', 'static-html', 9, { item: pt(`<section><h1>Lesson ${k}</h1><p>${LONG_TEXT}</p></section>`) }),
    );
    const cmp = (key: string, operator: string, value: unknown): Obj => ({ key, operator, value });
    edges.push(
      { from: id('sm'), to: id('q') },
      {
        from: id('q'),
        to: id('f'),
        when:
          k > 1 && rnd() < 0.5
            ? { and: [cmp(`q${k}.percent`, 'gte', 70), cmp(`q${k - 1}.item-0`, 'eq', 'o1')] }
            : cmp(`q${k}.percent`, 'gte', 70),
      },
      { from: id('q'), to: id('f') },
      { from: id('f'), to: id('s') },
      { from: id('s'), to: id('dm'), when: cmp(`s${k}.clarity`, 'gte', 1) },
      { from: id('s'), to: id('b') },
      { from: id('dm'), to: id('b') },
      rnd() < 0.3
        ? { from: id('b'), to: id('sm'), when: cmp(`b${k}.answer`, 'eq', true) }
        : { from: id('b'), to: id('c'), when: { or: [cmp(`b${k}.answer`, 'eq', true), cmp(`f${k}.mood`, 'eq', 'lost')] } },
      { from: id('b'), to: id('c') },
      { from: id('c'), to: id('dh'), when: cmp(`c${k}.track`, 'ne', 'unclear') },
      { from: id('c'), to: id('dh') },
      { from: id('dh'), to: id('n') },
      { from: id('n'), to: id('sh'), when: cmp(`n${k}.ready`, 'gte', 0.5) },
      { from: id('n'), to: id('sh') },
    );
    if (k < segments) edges.push({ from: id('sh'), to: `sm${k + 1}` });
  }
  return {
    $schema: 'https://mirelto.org/graph/schema/v1/',
    info: {
      'course-id': '5d2c8f1e-7a3b-4c9d-8e1f-0a2b3c4d5e6f',
      'source-language': 'en',
      'other-languages': ['pt'],
      title: pt('Generated course'),
      author: 'Bench',
      version: '1.0.0',
      date: '2025-03-14',
      start: 'sm1',
      sections,
      'system-prompt': "Answer in the student's language.",
    },
    nodes,
    edges,
  };
}
