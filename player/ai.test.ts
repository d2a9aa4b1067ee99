import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { Ai, resetSamplerLookup } from './ai';

const UNAVAILABLE =
  '⚠️ This step is written by artificial intelligence, which this copy of the course cannot reach. Go on to the next step.';

const dm = { id: 'dm1', type: 'dynamic-md', content: { prompt: [{ lang: 'en', text: 'Hi {{ STORAGE:f1.goals }}!' }, { lang: 'fr', text: 'Salut' }] } };

function answer(status: number, body: unknown): Response {
  return new Response(body === undefined ? null : JSON.stringify(body), { status });
}

let fetchMock: ReturnType<typeof vi.fn>;
beforeEach(() => {
  resetSamplerLookup();
  fetchMock = vi.fn();
  vi.stubGlobal('fetch', fetchMock);
});
afterEach(() => {
  vi.unstubAllGlobals();
});

describe('Ai.generate', () => {
  it('posts a Messages request with the resolved prompt and the system text', async () => {
    fetchMock.mockResolvedValue(answer(200, { content: [{ type: 'text', text: ' one ' }, { type: 'image' }, { type: 'text', text: 'two ' }] }));
    const text = await new Ai('Be kind {{STORAGE: f1.goals}}').generate(dm, { 'f1.goals': ['a', 'b'] }, 'en', null);
    expect(text).toBe('one \ntwo');
    const [url, init] = fetchMock.mock.calls[0];
    expect(url).toBe('https://api.anthropic.com/v1/messages');
    expect(init.headers).toEqual({ 'Content-Type': 'application/json' });
    expect(JSON.parse(init.body)).toEqual({
      model: 'claude-sonnet-4-6',
      max_tokens: 1000,
      system: 'Be kind {{STORAGE: f1.goals}}\n\nThe student\'s language is "en". Answer in that language.',
      messages: [{ role: 'user', content: 'Hi a, b!' }],
    });
  });

  it('appends the rendered judgement of the node named by from', async () => {
    fetchMock.mockResolvedValue(answer(200, { content: [{ type: 'text', text: 'ok' }] }));
    const judge = { id: 's1', type: 'score', content: { state: { task: 'T' }, items: [] } };
    await new Ai('').generate(dm, {}, 'fr', judge);
    const body = JSON.parse(fetchMock.mock.calls[0][1].body);
    expect(body.messages[0].content).toBe('Salut\n\n' + Ai.judgement(judge, {}));
  });

  it.each([
    ['401 without a body', () => fetchMock.mockResolvedValue(answer(401, undefined))],
    ['a network failure', () => fetchMock.mockRejectedValue(new TypeError('Failed to fetch'))],
    ['an empty answer', () => fetchMock.mockResolvedValue(answer(200, { content: [] }))],
  ])('gives the unavailable notice as content after %s when there is no completion function', async (_name, arrange) => {
    arrange();
    expect(await new Ai('').generate(dm, {}, 'en', null)).toBe(UNAVAILABLE);
  });

  it('falls back to the completion function, whose failure is the step failure', async () => {
    fetchMock.mockResolvedValue(answer(500, { error: { message: 'boom' } }));
    const complete = vi.fn().mockResolvedValue('  written  ');
    vi.stubGlobal('claude', { complete });
    expect(await new Ai('S').generate(dm, {}, 'en', null)).toBe('written');
    expect(complete).toHaveBeenCalledWith('S\n\nThe student\'s language is "en". Answer in that language.\n\n---\n\nHi !');
    complete.mockRejectedValue(new Error('the call failed'));
    await expect(new Ai('').generate(dm, {}, 'en', null)).rejects.toThrow('the call failed');
  });

  it('uses a sampler first; its failure is final and no request is sent', async () => {
    const sampler = vi.fn().mockResolvedValue({ text: ' sampled ' });
    vi.stubGlobal('claude', { use: (name: string) => (name === 'sample' ? sampler : null), complete: vi.fn() });
    expect(await new Ai('').generate(dm, {}, 'en', null)).toBe('sampled');
    sampler.mockRejectedValue(new Error('sampler broke'));
    await expect(new Ai('').generate(dm, {}, 'en', null)).rejects.toThrow('sampler broke');
    sampler.mockResolvedValue({ text: '  ' });
    await expect(new Ai('').generate(dm, {}, 'en', null)).rejects.toThrow('empty answer');
    expect(fetchMock).not.toHaveBeenCalled();
  });
});

describe('Ai.judge', () => {
  it('sends only the judge tag, with an empty system text', async () => {
    fetchMock.mockResolvedValue(answer(200, { content: [{ type: 'text', text: '{"judged":true,"vars":{"s1.clarity":2}}' }] }));
    expect(await new Ai('ignored').judge('s1')).toEqual({ judged: true, vars: { 's1.clarity': 2 } });
    const body = JSON.parse(fetchMock.mock.calls[0][1].body);
    expect(body.system).toBe('');
    expect(body.messages).toEqual([{ role: 'user', content: '#mirelto:s1' }]);
  });

  it.each([
    ['text that is not JSON', { content: [{ type: 'text', text: 'Sure! Level 2.' }] }, 200, /JSON/],
    ['JSON that is not an object', { content: [{ type: 'text', text: '[1]' }] }, 200, 'not a judgement'],
    ['a refusal with a message', { error: { message: 'no key' } }, 403, 'no key'],
    ['a refusal without one', {}, 502, 'request failed (502)'],
  ])('fails on %s', async (_name, body, status, error) => {
    fetchMock.mockResolvedValue(answer(status, body));
    await expect(new Ai('').judge('s1')).rejects.toThrow(error);
  });

  it('reads judged as a truth value and ignores vars that are not an object', async () => {
    fetchMock.mockResolvedValue(answer(200, { content: [{ type: 'text', text: '{"judged":1,"vars":[1]}' }] }));
    expect(await new Ai('').judge('c1')).toEqual({ judged: true, vars: {} });
  });
});

describe('Ai.judgement', () => {
  const score = {
    id: 's1',
    type: 'score',
    content: {
      state: { task: 'Write', answer: '{{STORAGE: f1.text}}', extra: ['{{STORAGE: f1.text}}', 'b'] },
      items: [
        { key: 'clarity', instructions: 'How clear?', criteria: ['low', 'mid', 'high'], points: [0, 50, 100] },
        { key: 'style', instructions: 'Style?', criteria: ['a', 'b'] },
      ],
    },
  };

  it('renders the state, the levels with their weights, points, confidence and total', () => {
    const vars = {
      'f1.text': 'my text',
      's1.clarity': 1.3,
      's1.clarity~spread': { '0': 0, '1': 0.7, '2': 0.3 },
      's1.clarity-points': 65,
      's1.clarity-confidence': 0.9,
      's1.total': 65,
      's1.percent': 65,
    };
    expect(Ai.judgement(score, vars).split('\n')).toEqual([
      '--- THE JUDGEMENT ALREADY MADE ---',
      '',
      'This was decided by a separate model against the scale written below. It is settled: explain it, do not revisit it.',
      '',
      'What was judged:',
      '  task: Write',
      '  answer: my text',
      '  extra: my text, b',
      '',
      'Question "clarity": How clear?',
      '  Level reached: 1.3 on a scale of 0 to 2',
      '    0 - low  (0% of the weight)',
      '    1 - mid  (70% of the weight)  <- nearest level',
      '    2 - high  (30% of the weight)',
      '  Points: 65',
      '  How sure the model is: 0.9',
      '',
      'Total: 65 points (65% of the highest possible)',
    ]);
  });

  it('keeps the heading and state lines when the node stored nothing; other types show the answer', () => {
    expect(Ai.judgement(score, {}).split('\n')).toHaveLength(8);
    const choice = { id: 'c1', type: 'choice', content: { state: { s: 'x' }, items: [{ key: 'track', instructions: 'Which?' }] } };
    expect(Ai.judgement(choice, { 'c1.track': 'fast', 'c1.track-confidence': 1 })).toContain(
      'Question "track": Which?\n  Answer: fast\n  How sure the model is: 1',
    );
  });
});
