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
