// The judgement probe: keys read, typed samples, the body shown, pasted answers and
// the edge the student would take.
import { beforeAll, describe, expect, it } from 'vitest';
import { keyCatalogue } from '../course/progress';
import { applyLanguage } from '../workbench/prefs/i18n';
import { defaultPrefs } from '../workbench/prefs/prefsStore';
import { edgeTaken, evaluatePasted, exampleAnswer, keysRead, probeBody, sampleRecord, sampleText } from './probe';
import { sampleCourse } from './testCourse';

beforeAll(() => applyLanguage('en'));

const course = sampleCourse();
const node = (id: string) => (course.nodes as Record<string, unknown>[]).find((n) => n.id === id)!;
const settings = defaultPrefs().judge;

describe('sample values', () => {
  it('reads the keys of the state (list entries too) and of the instructions, once each, in order', () => {
    const n = {
      id: 'c9',
      type: 'choice',
      content: {
        state: { a: '{{STORAGE: f1.text}} and {{ STORAGE:q1.percent }}', b: ['{{STORAGE: b1.answer}}', '{{STORAGE: f1.text}}'] },
        items: [{ key: 'k', instructions: 'Given {{STORAGE: f1.goals}}', criteria: { x: 'X' } }],
      },
    };
    expect(keysRead(n)).toEqual(['f1.text', 'q1.percent', 'b1.answer', 'f1.goals']);
    expect(keysRead(node('n1'))).toEqual([]);
  });

  it('starts from the preview record: empty when missing, texts as they are, others as JSON', () => {
    const record = { 'f1.text': 'hello', 'q1.percent': 80, 'f1.goals': ['a', 'b'] };
    expect(['f1.text', 'q1.percent', 'f1.goals', 'x1.none'].map((k) => sampleText(record, k))).toEqual(['hello', '80', '["a","b"]', '']);
  });

  it('types the samples by the key catalogue', () => {
    const catalogue = [
      { key: 'f1.goals', node: 'f1', scale: 'list' as const, ai: false, label: '' },
      { key: 'b1.answer', node: 'b1', scale: 'bool' as const, ai: false, label: '' },
      { key: 'q1.percent', node: 'q1', scale: 'percent' as const, ai: false, label: '' },
      { key: 'q1.score', node: 'q1', scale: 'count' as const, ai: false, label: '' },
      { key: 's1.clarity', node: 's1', scale: 'level' as const, ai: true, label: '' },
      { key: 'f1.text', node: 'f1', scale: 'text' as const, ai: false, label: '' },
    ];
    const texts = { 'f1.goals': ' a, ,b ,', 'b1.answer': 'True', 'q1.percent': ' 75 ', 'q1.score': 'many', 's1.clarity': '', 'f1.text': '42', 'z9.x': '7' };
    expect(sampleRecord(texts, catalogue)).toEqual({
      'f1.goals': ['a', 'b'],
      'b1.answer': false,
      'q1.percent': 75,
      'q1.score': 'many',
      's1.clarity': '',
      'f1.text': '42',
      'z9.x': '7',
    });
  });

  it('shows the body on the samples, with the slug as set and its problem when it is an alias', () => {
    const ok = probeBody(node('c1'), { 'f1.text': 'typed' }, ' typesafe/jev-1.13 ');
    expect(ok.problem).toBeNull();
    expect(ok.body).toEqual({ model: 'typesafe/jev-1.13', state: { answer: 'typed' }, questions: { kind: { type: 'choice', instructions: 'Which?', criteria: { yes: 'agrees', no: 'disagrees' } } }, provider: { allow_fallbacks: false } });
    const alias = probeBody(node('c1'), {}, 'typesafe/jev-latest');
    expect(alias.problem).toBe('judge.model "typesafe/jev-latest" is an alias, not a version.');
    expect(alias.body.model).toBe('typesafe/jev-latest');
  });
});

describe('pasted answers and the edge taken', () => {
  const twoQuestions = JSON.stringify({
    model: 'typesafe/jev-1.13-20260917',
    answers: {
      clarity: { score: 1.6, confidence: 0.9, probabilities: { '0': 0, '1': 0.4, '2': 0.6 } },
      tone: { score: 1, confidence: 0.95, probabilities: { '0': 0.1, '1': 0.9 } },
    },
  });

  it('gives the keys of a two-question score node and the edge they lead to', () => {
    const result = evaluatePasted(twoQuestions, node('s1'), settings);
    expect(result).toEqual({
      judged: true,
      reason: null,
      vars: {
        's1.clarity': 1.6,
        's1.clarity-confidence': 0.9,
        's1.clarity~spread': { '0': 0, '1': 0.4, '2': 0.6 },
        's1.clarity-points': 160,
        's1.tone': 1,
        's1.tone-confidence': 0.95,
        's1.tone~spread': { '0': 0.1, '1': 0.9 },
        's1.total': 160,
        's1.percent': 80,
      },
    });
    expect(edgeTaken(course, 's1', result.vars)).toEqual({ to: 'dm1', condition: 's1.clarity ≥ 1' });
  });

  it.each([
    ['a bare answers object', JSON.stringify({ kind: { choice: 'no', confidence: 0.8, probabilities: { yes: 0.2, no: 0.8 } } }), true, null],
    ['an answer from another model', JSON.stringify({ model: 'typesafe/jev-1.14', answers: { kind: {} } }), false, 'the answer came back from "typesafe/jev-1.14", which is not the "typesafe/jev-1.13" named in judge.model.'],
    ['an empty object', '{}', false, 'the model answered nothing.'],
    ['text that is not JSON', '{"kind":', false, /^Unexpected end of JSON input|JSON/],
  ])('evaluates %s', (_name, text, judged, reason) => {
    const result = evaluatePasted(text, node('c1'), settings);
    expect(result.judged).toBe(judged);
    if (reason instanceof RegExp) expect(result.reason).toMatch(reason);
    else expect(result.reason).toBe(reason);
  });

  it('reports a confidence under the floor and shows the edge taken without the node keys', () => {
    const low = JSON.stringify({ clarity: { score: 2, confidence: 0.5, probabilities: { '0': 0, '1': 0, '2': 1 } }, tone: { score: 1, confidence: 0.9, probabilities: { '0': 0, '1': 1 } } });
    const result = evaluatePasted(low, node('s1'), settings);
    expect(result).toEqual({ judged: false, vars: {}, reason: 'question "clarity" came back at 0.5, under this server\'s floor of 0.7.' });
    expect(edgeTaken(course, 's1', {})).toEqual({ to: 'sm1', condition: null });
    expect(edgeTaken(course, 'sm1', {})).toBeNull();
  });

  it('offers an example answer that the probe itself accepts', () => {
    for (const id of ['s1', 'c1', 'n1']) {
      expect(evaluatePasted(exampleAnswer(node(id), settings.model), node(id), settings).judged).toBe(true);
    }
    expect(JSON.parse(exampleAnswer(node('n1'), settings.model)).model).toBe('typesafe/jev-1.13-20260917');
  });

  it('labels the keys read with the course catalogue', () => {
    expect(keyCatalogue(course, 'en').some((e) => e.key === 'f1.text')).toBe(true);
  });
});
