import fc from 'fast-check';
import { handJudgementKeys, judgementKeys, roundHalfAway, spreadWeights } from './judgement';

describe('round d', () => {
  it.each([
    [1.005, 2, 1.01],
    [1.0049, 2, 1],
    [-2.5, 0, -3],
    [2.5, 0, 3],
    [0.5, 0, 1],
    [1.45, 1, 1.5],
    [0.6994, 3, 0.699],
    [0.6995, 3, 0.7],
    [-0.001, 2, 0],
    [-0, 0, 0],
    [123.456, 0, 123],
    [1e300, 2, 1e300],
    [Infinity, 2, Infinity],
  ])('round %d to %d decimals gives %d', (x, d, expected) => {
    expect(Object.is(roundHalfAway(x, d), expected)).toBe(true);
  });

  it.each([[NaN], ['1.5'], [undefined], [null]])('%j is not a number and gives 0', (x) => {
    expect(roundHalfAway(x, 2)).toBe(0);
  });

  it('stays within half a step and is symmetric', () => {
    fc.assert(
      fc.property(fc.double({ min: -1e6, max: 1e6, noNaN: true }), fc.integer({ min: 0, max: 4 }), (x, d) => {
        const r = roundHalfAway(x, d);
        expect(Math.abs(r - x)).toBeLessThanOrEqual(0.5 / 10 ** d + 1e-9 * Math.max(1, Math.abs(x)));
        expect(roundHalfAway(-x, d)).toBe(r === 0 ? 0 : -r);
      }),
    );
  });
});

const scoreNode = {
  id: 's1',
  type: 'score',
  content: {
    state: { answer: '{{STORAGE: f1.text}}' },
    items: [
      { key: 'quality', instructions: 'q', criteria: ['low', 'mid', 'high'], points: [0, 100, 200] },
      { key: 'style', instructions: 's', criteria: ['bad', 'good'] },
      { key: 'depth', instructions: 'd', criteria: ['a', 'b'], points: [0, 50] },
    ],
  },
};

describe('judgement keys', () => {
  it('makes the keys of a score node with points, total and percent', () => {
    const result = judgementKeys(
      scoreNode,
      {
        quality: { score: 1.434, confidence: 0.9, probabilities: { '0': 0.005, '1': 0.56, '2': 0.435 } },
        style: { score: 1, confidence: 0.8004, probabilities: { '0': 0, '1': 1 } },
        depth: { score: 0.5, confidence: 1, probabilities: { '0': 0.5, '1': 0.5 } },
      },
      0.7,
    );
    expect(result).toEqual({
      ok: true,
      keys: {
        's1.quality': 1.43,
        's1.quality-confidence': 0.9,
        's1.quality~spread': { '0': 0.01, '1': 0.56, '2': 0.44 },
        // unrounded probabilities: 100 × 0.56 + 200 × 0.435
        's1.quality-points': 143,
        's1.style': 1,
        's1.style-confidence': 0.8,
        's1.style~spread': { '0': 0, '1': 1 },
        's1.depth': 0.5,
        's1.depth-confidence': 1,
        's1.depth~spread': { '0': 0.5, '1': 0.5 },
        's1.depth-points': 25,
        's1.total': 168,
        's1.percent': 67,
      },
    });
    // key order: per question, then the node's total and percent
    if (result.ok) expect(Object.keys(result.keys).slice(-2)).toEqual(['s1.total', 's1.percent']);
  });

  it('fails as a whole when a confidence rounds below the minimum', () => {
    const answers = {
      quality: { score: 2, confidence: 0.6994, probabilities: { '2': 1 } },
      style: { score: 1, confidence: 0.99, probabilities: { '1': 1 } },
      depth: { score: 1, confidence: 0.99, probabilities: { '1': 1 } },
    };
    expect(judgementKeys(scoreNode, answers, 0.7)).toEqual({
      ok: false,
      code: 'under-floor',
      key: 'quality',
      confidence: 0.699,
      floor: 0.7,
    });
    // 0.6995 rounds to 0.7: accepted
    expect(judgementKeys(scoreNode, { ...answers, quality: { ...answers.quality, confidence: 0.6995 } }, 0.7).ok).toBe(true);
  });

  it('makes choice keys with confidence and noul keys without', () => {
    const choice = { id: 'c2', type: 'choice', content: { items: [{ key: 'track', criteria: { a: null, b: 'x' } }] } };
    expect(judgementKeys(choice, { track: { choice: 'b', confidence: 0.91234 } }, 0.7)).toEqual({
      ok: true,
      keys: { 'c2.track': 'b', 'c2.track-confidence': 0.912 },
    });
    const noul = { id: 'n1', type: 'noul', content: { items: [{ key: 'ready' }, { key: 'calm' }] } };
    expect(judgementKeys(noul, { ready: { noul: 0.345 }, calm: { noul: 0.005 } }, 0.7)).toEqual({
      ok: true,
      keys: { 'n1.ready': 0.35, 'n1.calm': 0.01 },
    });
  });

  it('has no total without points, and percent 0 when the highest sum is 0', () => {
    const node = { id: 's3', type: 'score', content: { items: [{ key: 'q', criteria: ['a', 'b'], points: [0, 0] }] } };
    const r = judgementKeys(node, { q: { score: 1, confidence: 1, probabilities: { '0': 0, '1': 1 } } }, 0);
    expect(r.ok && r.keys).toMatchObject({ 's3.total': 0, 's3.percent': 0 });
    const mismatched = { id: 's4', type: 'score', content: { items: [{ key: 'q', criteria: ['a', 'b', 'c'], points: [0, 1] }] } };
    const r2 = judgementKeys(mismatched, { q: { score: 1, confidence: 1, probabilities: { '1': 1 } } }, 0);
    expect(r2.ok && Object.keys(r2.keys)).toEqual(['s4.q', 's4.q-confidence', 's4.q~spread']);
  });

  it('refuses what is not a judgement and an unanswered question', () => {
    expect(judgementKeys({ id: 'q1', type: 'quiz', content: {} }, {}, 0)).toEqual({ ok: false, code: 'not-judge' });
    expect(judgementKeys(scoreNode, {}, 0)).toEqual({ ok: false, code: 'unanswered', key: 'quality' });
  });
});

describe('levels set by hand', () => {
  it.each([
    [1.43, 3, [0, 0.57, 0.43]],
    [0, 3, [1, 0, 0]],
    [2, 3, [0, 0, 1]],
    [7, 3, [0, 0, 1]],
    [-1, 2, [1, 0]],
    ['x', 2, [1, 0]],
    [0.5, 2, [0.5, 0.5]],
    [0.125, 2, [0.88, 0.13]],
    [1, 0, []],
  ])('level %j of %d gives %j', (x, n, expected) => {
    expect(spreadWeights(x, n)).toEqual(expected);
  });

  it('gives 143 points for level 1.43 on points 0, 100, 200', () => {
    const r = handJudgementKeys(scoreNode, { quality: 1.43, style: 0, depth: 1 }, { style: 0.2 });
    expect(r.ok && r.keys).toMatchObject({
      's1.quality': 1.43,
      's1.quality-confidence': 1,
      's1.quality~spread': { '0': 0, '1': 0.57, '2': 0.43 },
      's1.quality-points': 143,
      // a hand-set judgement has no confidence floor
      's1.style-confidence': 0.2,
    });
  });

  it('gives a hand-set choice the option picked', () => {
    const choice = { id: 'c1', type: 'choice', content: { items: [{ key: 'track', criteria: { a: null, b: null } }] } };
    expect(handJudgementKeys(choice, { track: 'a' })).toEqual({ ok: true, keys: { 'c1.track': 'a', 'c1.track-confidence': 1 } });
  });
});

describe('tolerance', () => {
  it('never throws on any node, answers or hand-set values', () => {
    const nodeArb = fc.record({
      id: fc.oneof(fc.constant('s1'), fc.jsonValue()),
      type: fc.constantFrom('choice', 'score', 'noul', 'quiz'),
      content: fc.oneof(
        fc.jsonValue(),
        fc.record({ items: fc.array(fc.record({ key: fc.oneof(fc.constantFrom('a', 'b'), fc.jsonValue()), criteria: fc.jsonValue(), points: fc.jsonValue() })) }),
      ),
    });
    fc.assert(
      fc.property(nodeArb, fc.jsonValue(), fc.jsonValue(), fc.double(), (node, answers, picked, floor) => {
        const r = judgementKeys(node, answers as Record<string, never>, floor);
        expect(typeof r.ok).toBe('boolean');
        handJudgementKeys(node, picked as Record<string, unknown>, answers as Record<string, unknown>);
      }),
    );
  });
});
