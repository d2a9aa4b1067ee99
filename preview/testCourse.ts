// A small course with one node of each kind the AI service deals with (tests only).

export const SCALE3 = ['weak', 'fair', 'strong'];

export function sampleCourse(): Record<string, unknown> {
  return {
    info: { 'course-id': 'c', 'source-language': 'en', 'other-languages': ['pt'], title: [{ lang: 'en', text: 'T' }], start: 'f1', 'system-prompt': 'Be kind.' },
    nodes: [
      { id: 'f1', type: 'form', title: [{ lang: 'en', text: 'Write' }], content: { items: [{ key: 'text', type: 'text-area' }] } },
      {
        id: 's1',
        type: 'score',
        title: [{ lang: 'en', text: 'Clarity' }],
        content: {
          state: { task: 'Describe a course.', answer: '{{STORAGE: f1.text}}', notes: ['first: {{STORAGE: f1.text}}', 'second'] },
          items: [
            { key: 'clarity', instructions: 'How clear?', criteria: SCALE3, points: [0, 100, 200] },
            { key: 'tone', instructions: 'Tone?', criteria: ['flat', 'warm'] },
          ],
        },
      },
      {
        id: 'c1',
        type: 'choice',
        title: [{ lang: 'en', text: 'Pick' }],
        content: { state: { answer: '{{STORAGE: f1.text}}' }, items: [{ key: 'kind', instructions: 'Which?', criteria: { yes: 'agrees', no: 'disagrees' } }] },
      },
      { id: 'n1', type: 'noul', title: [{ lang: 'en', text: 'Check' }], content: { state: { a: 'x' }, items: [{ key: 'ok', instructions: 'Fine?' }] } },
      {
        id: 'dm1',
        type: 'dynamic-md',
        title: [{ lang: 'en', text: 'Feedback' }],
        content: { from: 's1', prompt: [{ lang: 'en', text: 'Explain to {{STORAGE: f1.text}}' }, { lang: 'pt', text: 'Explique' }] },
      },
      { id: 'dm2', type: 'dynamic-md', title: [], content: { prompt: [{ lang: 'en', text: '   ' }] } },
      { id: 'sm1', type: 'static-md', title: [], content: { item: [] } },
    ],
    edges: [
      { from: 'f1', to: 's1' },
      { from: 's1', to: 'dm1', when: { key: 's1.clarity', operator: 'gte', value: 1 } },
      { from: 's1', to: 'sm1' },
    ],
  };
}

