// The AI service: validation rules and keys as pure functions, and writing and
// judging end to end through the stand-in host against the local fake OpenRouter.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { startFakeOpenRouter, type FakeOpenRouter } from '../tests/fakeOpenRouter';
import { installHost } from '../workbench/host/host';
import { createStandInHost, type StandInHost } from '../workbench/host/standInHost';
import { applyLanguage } from '../workbench/prefs/i18n';
import { defaultPrefs, prefsStore } from '../workbench/prefs/prefsStore';
import {
  buildJudgeBody,
  buildWriteRequest,
  checkJudgeModel,
  formatCost,
  judgeAndLog,
  judgementVars,
  listModels,
  postChat,
  renderJudgement,
  resetModelList,
  sameModelSlug,
  validateAnswers,
} from './ai';
import { previewOps, previewStore } from './previewStore';
import { SCALE3, sampleCourse } from './testCourse';
import { hostErrorMessage } from '../workbench/session/hostErrors';

const items = (course: Record<string, unknown>, id: string) =>
  ((course.nodes as Record<string, unknown>[]).find((n) => n.id === id)!.content as Record<string, unknown>).items;

beforeAll(() => {
  applyLanguage('en');
});

describe('judge model slugs', () => {
  it.each([
    ['typesafe/jev-1.13', 'typesafe/jev-1.13'],
    ['  typesafe/jev-1.13 ', 'typesafe/jev-1.13'],
    ['', 'this server has no judge.model configured.'],
    ['typesafe/jev-latest', 'judge.model "typesafe/jev-latest" is an alias, not a version.'],
    ['typesafe/jev-1-Preview', 'judge.model "typesafe/jev-1-Preview" is an alias, not a version.'],
    ['typesafe/jev', 'judge.model "typesafe/jev" is an alias, not a version.'],
  ])('%j checks as %j', (slug, expected) => {
    let got: string;
    try {
      got = checkJudgeModel(slug);
    } catch (error) {
      got = hostErrorMessage(error);
    }
    expect(got).toBe(expected);
  });

  it.each([
    ['typesafe/jev-1.13', true],
    ['typesafe/jev-1.13-20260917', true],
    ['typesafe/jev-1.13-2026091', false],
    ['typesafe/jev-1.14', false],
    ['typesafe/jev-1.13-preview1', false],
  ])('answered %j is the configured slug: %s', (answered, same) => {
    expect(sameModelSlug(answered, 'typesafe/jev-1.13')).toBe(same);
  });
});

describe('validating answers', () => {
  const course = sampleCourse();
  const choice = items(course, 'c1');
  const score = [{ key: 'clarity', criteria: SCALE3 }];
  const noul = items(course, 'n1');
  const why = (answers: unknown, type: string, questions: unknown): string => {
    try {
      validateAnswers(answers, type, questions);
      return 'ok';
    } catch (error) {
      return hostErrorMessage(error);
    }
  };
  const c = (probabilities: unknown, extra: Record<string, unknown> = {}) => ({ kind: { choice: 'yes', confidence: 0.9, probabilities, ...extra } });
  const s = (answer: Record<string, unknown>) => ({ clarity: { score: 2, confidence: 0.9, probabilities: { '0': 0, '1': 0.2, '2': 0.8 }, ...answer } });

  it.each([
    ['sum 0.99 is within the tolerance', c({ yes: 0.5, no: 0.49 }), 'choice', choice, 'ok'],
    ['sum 0.97 is not', c({ yes: 0.5, no: 0.47 }), 'choice', choice, 'question "kind" added up to 0.97, not to 1.'],
    ['an unknown label at 0 is ignored', c({ yes: 1, no: 0, maybe: 0 }), 'choice', choice, 'ok'],
    ['an unknown label with weight', c({ yes: 0.99, no: 0, maybe: 0.01 }), 'choice', choice, 'question "kind" put weight on "maybe", which is not one of its labels.'],
    ['a label left out', c({ yes: 1 }), 'choice', choice, 'question "kind" left "no" out of its probabilities.'],
    ['a label that is not a number', c({ yes: 1, no: 'none' }), 'choice', choice, 'question "kind" gave "no" something that is not a number.'],
    ['numbers written as text', c({ yes: ' 0.7 ', no: '.3' }), 'choice', choice, 'ok'],
    ['no probabilities', c({}), 'choice', choice, 'question "kind" came back with no probabilities.'],
    ['an option that does not exist', c({ yes: 1, no: 0 }, { choice: 'perhaps' }), 'choice', choice, 'question "kind" answered "perhaps", which is not one of its options.'],
    ['a blank choice', c({ yes: 1, no: 0 }, { choice: '  ' }), 'choice', choice, 'question "kind" chose nothing.'],
    ['no confidence', c({ yes: 1, no: 0 }, { confidence: undefined }), 'choice', choice, 'question "kind" came back without a confidence.'],
    ['a confidence above 1', c({ yes: 1, no: 0 }, { confidence: 1.5 }), 'choice', choice, 'question "kind" came back with 1.5, which is not a number from 0 to 1.'],
    ['a choice without options', { k: { choice: 'a' } }, 'choice', [{ key: 'k', criteria: {} }], 'question "k" has no options to be answered with.'],
    ['a missing question', {}, 'choice', choice, 'question "kind" was not answered.'],
    ['a score on the scale', s({}), 'score', score, 'ok'],
    ['a score off the scale', s({ score: 3 }), 'score', score, 'question "clarity" came back at 3, which is off a scale of 3 levels.'],
    ['a score without a level', s({ score: 'high' }), 'score', score, 'question "clarity" came back without a level.'],
    ['a score scale of one level', s({}), 'score', [{ key: 'clarity', criteria: ['only'] }], 'question "clarity" has no scale to be answered on.'],
    ['a probability above 1', s({ probabilities: { '0': 0, '1': -0.2, '2': 1.2 } }), 'score', score, 'question "clarity" came back with -0.2, which is not a number from 0 to 1.'],
    ['noul without confidence', { ok: { noul: 0.2 } }, 'noul', noul, 'ok'],
    ['noul above 1', { ok: { noul: 1.2 } }, 'noul', noul, 'question "ok" came back with 1.2, which is not a number from 0 to 1.'],
    ['noul without a number', { ok: { noul: 'yes' } }, 'noul', noul, 'question "ok" came back without a number.'],
  ])('%s', (_name, answers, type, questions, expected) => {
    expect(why(answers, type, questions)).toBe(expected);
  });
});

describe('judgement keys', () => {
  it('rounds half away, checks the floor on the rounded confidence, and sums points', () => {
    const course = sampleCourse();
    const questions = items(course, 's1');
    const valid = validateAnswers(
      {
        clarity: { score: 1.005, confidence: 0.6995, probabilities: { '0': 0, '1': 0.43, '2': 0.57 } },
        tone: { score: 1, confidence: 0.8, probabilities: { '0': 0.25, '1': 0.75 } },
      },
      'score',
      questions,
    );
    const vars = judgementVars('s1', 'score', { items: questions }, valid, 0.7);
    expect(vars).toEqual({
      's1.clarity': 1.01,
      's1.clarity-confidence': 0.7,
      's1.clarity~spread': { '0': 0, '1': 0.43, '2': 0.57 },
      's1.clarity-points': 157,
      's1.tone': 1,
      's1.tone-confidence': 0.8,
      's1.tone~spread': { '0': 0.25, '1': 0.75 },
      's1.total': 157,
      's1.percent': 79,
    });
    expect(() => judgementVars('s1', 'score', { items: questions }, valid, 0.75)).toThrow(/ai\.why\.under-floor/);
    try {
      judgementVars('s1', 'score', { items: questions }, valid, 0.75);
    } catch (error) {
      expect(hostErrorMessage(error)).toBe('question "clarity" came back at 0.7, under this server\'s floor of 0.75.');
    }
  });

  it('builds the decisions body in the service order, leaving out empty criteria', () => {
    const body = buildJudgeBody('choice', [{ key: 'a', instructions: 'A?', criteria: {} }, { key: 'b', instructions: 'B?', criteria: { x: 'X' } }], { s: 'v' }, 'typesafe/jev-1.13');
    expect(JSON.stringify(body)).toBe(
      '{"model":"typesafe/jev-1.13","state":{"s":"v"},"questions":{"a":{"type":"choice","instructions":"A?"},"b":{"type":"choice","instructions":"B?","criteria":{"x":"X"}}},"provider":{"allow_fallbacks":false}}',
    );
  });
});

describe('writing requests and judgements as text', () => {
  it('appends the judgement of the node named by from, with the editor number forms', () => {
    const course = sampleCourse();
    const record = {
      'f1.text': 'Ana',
      's1.clarity': '1.50',
      's1.clarity~spread': { '0': 0, '1': 0.495, '2': 0.505 },
      's1.clarity-confidence': 0.9,
      's1.total': 150,
    };
    const { system, prompt, body } = buildWriteRequest(course, 'dm1', 'en', record, { model: 'm/x-1', temperature: 0.4, maxTokens: 900.7 });
    expect(system).toBe('Be kind.\n\nThe student\'s language is "en". Answer in that language.');
    expect(prompt).toBe(
      [
        'Explain to Ana',
        '',
        '--- THE JUDGEMENT ALREADY MADE ---',
        '',
        'This was decided by a separate model against the scale written below. It is settled: explain it, do not revisit it.',
        '',
        'What was judged:',
        '  task: Describe a course.',
        '  answer: Ana',
        '  notes: first: Ana, second',
        '',
        'Question "clarity": How clear?',
        '  Level reached: 1.5 on a scale of 0 to 2',
        '    0 - weak  (0% of the weight)',
        '    1 - fair  (50% of the weight)',
        '    2 - strong  (51% of the weight)  <- nearest level',
        '  How sure the model is: 0.9',
        '',
        'Total: 150 points (0% of the highest possible)',
      ].join('\n'),
    );
    expect(body).toEqual({
      model: 'm/x-1',
      max_tokens: 900,
      temperature: 0.4,
      usage: { include: true },
      messages: [
        { role: 'system', content: system },
        { role: 'user', content: prompt },
      ],
    });
  });

  it.each([
    ['sm1', 'node sm1 is not a node the AI writes'],
    ['dm2', 'node dm2 has no prompt'],
  ])('refuses %s', (id, message) => {
    expect(() => buildWriteRequest(sampleCourse(), id, 'en', {}, { model: 'm', temperature: 1, maxTokens: 10 })).toThrow();
    try {
      buildWriteRequest(sampleCourse(), id, 'en', {}, { model: 'm', temperature: 1, maxTokens: 10 });
    } catch (error) {
      expect(hostErrorMessage(error)).toBe(message);
    }
  });

  it('renders booleans as words and leaves out questions without a value', () => {
    const node = { id: 'n1', type: 'noul', content: { state: { a: ['x', true] }, items: [{ key: 'ok', instructions: 'Fine?' }, { key: 'no', instructions: 'Not asked' }] } };
    expect(renderJudgement(node, { 'n1.ok': true })).toContain('  a: x, true\n\nQuestion "ok": Fine?\n  Answer: true');
    expect(renderJudgement(node, { 'n1.ok': true })).not.toContain('Not asked');
  });

  it.each([
    [null, '—'],
    [0.0123, '$0.0123'],
    [1.5, '$1.5'],
    [0.00042, '$0.00042'],
    [2, '$2'],
  ])('formats the cost %j as %j', (dollars, text) => {
    expect(formatCost(dollars)).toBe(text);
  });
});

describe('against the local OpenRouter stand-in', () => {
  let fake: FakeOpenRouter;
  let host: StandInHost;
  const record = { 'f1.text': 'My course is for nurses </script> learning triage.' };

  beforeAll(async () => {
    fake = await startFakeOpenRouter();
  });
  afterAll(async () => {
    await fake.stop();
    installHost(null);
  });
  beforeEach(async () => {
    await fake.reset();
    previewOps.reset();
    host = createStandInHost({ key: 'sk-or-test-123', aiForward: fake.base });
    installHost(host);
    const prefs = defaultPrefs();
    prefsStore.setState({ ...prefs, loaded: true, hasKey: true });
  });

  it('judges a score node: keys stored, the call logged with endpoint "decisions", the key only in the header', async () => {
    const result = await judgeAndLog(sampleCourse(), 's1', record, null);
    expect(result.judged).toBe(true);
    expect(result.reason).toBeNull();
    expect(result.answered).toBe('typesafe/jev-1.13-20260917');
    expect(result.vars['s1.clarity']).toBe(2);
    expect(result.vars['s1.clarity-points']).toBe(180);
    expect(result.vars['s1.percent']).toBe(90);
    const [call] = previewStore.getState().calls;
    expect(call).toMatchObject({ node: 's1', kind: 'judge', endpoint: 'decisions', model: 'typesafe/jev-1.13', answered: 'typesafe/jev-1.13-20260917', tokensIn: 321, tokensOut: 45, cost: 0.00042, ok: true, note: '' });
    expect(previewStore.getState().notJudged).toEqual([]);
    const [sent] = await fake.requests();
    expect(sent.path).toBe('/api/alpha/decisions');
    expect(sent.authorization).toBe('Bearer sk-or-test-123');
    expect(sent.text).not.toContain('sk-or-test-123');
    expect(sent.body).toEqual({
      model: 'typesafe/jev-1.13',
      state: { task: 'Describe a course.', answer: record['f1.text'], notes: ['first: ' + record['f1.text'], 'second'] },
      questions: {
        clarity: { type: 'score', instructions: 'How clear?', criteria: SCALE3 },
        tone: { type: 'score', instructions: 'Tone?', criteria: ['flat', 'warm'] },
      },
      provider: { allow_fallbacks: false },
    });
  });

  it.each([
    ['unknown-label', 'question "clarity" put weight on "bogus", which is not one of its labels.'],
    ['sums', 'question "clarity" added up to 0.5, not to 1.'],
    ['wrong-model', 'the answer came back from "typesafe/jev-2.0", which is not the "typesafe/jev-1.13" named in judge.model.'],
    ['low-confidence', 'question "clarity" came back at 0.3, under this server\'s floor of 0.7.'],
    ['not-json', 'the model returned something unreadable'],
    ['500', 'the model returned something unreadable'],
    ['401', 'No auth credentials found'],
    ['502-json', 'Provider returned error'],
  ])('a %s answer is not judged: %s', async (fault, reason) => {
    await fake.script({ decisions: [fault] });
    const result = await judgeAndLog(sampleCourse(), 's1', record, null);
    expect(result).toMatchObject({ judged: false, vars: {}, reason });
    expect(previewStore.getState().notJudged[0]).toMatchObject({ node: 's1', reason });
    expect(previewStore.getState().calls[0]).toMatchObject({ endpoint: 'decisions', ok: false, note: reason });
  });

  it('sends nothing with an alias slug or without a key, and says why', async () => {
    prefsStore.setState({ judge: { ...defaultPrefs().judge, model: 'typesafe/jev-latest' } });
    const alias = await judgeAndLog(sampleCourse(), 'c1', record, null);
    expect(alias.reason).toBe('judge.model "typesafe/jev-latest" is an alias, not a version.');
    expect(previewStore.getState().calls[0].request).toBeNull();
    prefsStore.setState({ judge: defaultPrefs().judge });
    host.key = null;
    const noKey = await judgeAndLog(sampleCourse(), 'c1', record, null);
    expect(noKey.reason).toBe('No OpenRouter key saved. Add it in Preferences.');
    expect(await fake.requests()).toEqual([]);
  });

  it('gives up after the time limit with the transport error', async () => {
    prefsStore.setState({ judge: { ...defaultPrefs().judge, timeout: 1 } });
    await fake.script({ decisions: ['timeout'] });
    const result = await judgeAndLog(sampleCourse(), 'n1', record, null);
    expect(result.judged).toBe(false);
    expect(result.reason).toMatch(/^could not reach the model: /);
  }, 15000);

  it('refuses an endpoint outside the OpenRouter address', async () => {
    prefsStore.setState({ judge: { ...defaultPrefs().judge, url: 'https://evil.example/api/alpha/decisions' } });
    const result = await judgeAndLog(sampleCourse(), 'n1', record, null);
    expect(result.reason).toBe('Refused: https://evil.example/api/alpha/decisions is not an OpenRouter address.');
  });

  it('writes a page and logs the call; every failure is logged and given as the author text', async () => {
    const { body } = buildWriteRequest(sampleCourse(), 'dm1', 'en', record, { model: 'openai/gpt-5.6-luna', temperature: 0.7, maxTokens: 1200 });
    const ok = await postChat(body, { node: 'dm1', kind: 'generate' }, null);
    expect(ok).toMatchObject({ text: 'AI-written page for the student.', model: 'openai/gpt-5.6-luna', tokensIn: 120, tokensOut: 30, cost: 0.0123 });
    expect(previewStore.getState().calls[0]).toMatchObject({ endpoint: 'chat/completions', kind: 'generate', ok: true, request: body });
    await fake.script({ chat: ['empty', '500', '401'] });
    const failures: string[] = [];
    for (let i = 0; i < 3; i++) failures.push(await postChat(body, { node: 'dm1', kind: 'generate' }, null).then(() => 'ok', (e: Error) => e.message));
    expect(failures).toEqual(['the model returned an empty answer', 'the request failed (HTTP 500)', 'No auth credentials found']);
    host.key = null;
    const noKey = await postChat(body, { node: 'dm1', kind: 'generate' }, null).then(() => 'ok', (e: Error) => e.message);
    expect(noKey).toBe('No OpenRouter key saved. Add it in Preferences.');
    const calls = previewStore.getState().calls;
    expect(calls.map((c) => [c.ok, c.note])).toEqual([
      [false, 'No OpenRouter key saved. Add it in Preferences.'],
      [false, 'No auth credentials found'],
      [false, 'the request failed (HTTP 500)'],
      [false, 'the model returned an empty answer'],
      [true, ''],
    ]);
    expect(calls[0]).toMatchObject({ ms: 0, response: '', tokensIn: null });
  });

  it('lists the models once, shared by callers, and asks again after a failure', async () => {
    resetModelList();
    host.failNext('ai_models', 'Could not connect to server');
    expect(await listModels()).toEqual([]);
    const [a, b] = await Promise.all([listModels(), listModels()]);
    expect(a).toEqual(['anthropic/claude-sonnet-4.6', 'openai/gpt-5.6-luna', 'typesafe/jev-1.13', 'typesafe/jev-1.14']);
    expect(b).toBe(a);
    await listModels();
    expect(host.calls.filter((c) => c.cmd === 'ai_models')).toHaveLength(2);
  });
});

