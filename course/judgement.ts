// Judgement keys: how an accepted judgement of a choice, score or noul node becomes
// progress keys, the "round d" rule, and the spread rule for levels set by hand.

import { asArray, asString, isJudgementType, isObject, member, nodeType, type NodeType } from './model';

/**
 * Round to d decimals, halves away from zero, decided on the double values:
 * 1.005 gives 1.01 at 2 decimals, −2.5 gives −3 at 0. Not a number, or −0, gives 0.
 */
export function roundHalfAway(x: unknown, d = 0): number {
  if (typeof x !== 'number' || Number.isNaN(x)) return 0;
  if (!Number.isFinite(x)) return x;
  const scale = 10 ** d;
  const abs = Math.abs(x);
  const scaled = abs * scale;
  if (!Number.isFinite(scaled) || scaled >= 2 ** 53) return x === 0 ? 0 : x;
  // i is the largest whole number with i ÷ 10^d ≤ |x|; the product above is only a first guess.
  let i = Math.floor(scaled);
  while (i > 0 && i / scale > abs) i -= 1;
  while ((i + 1) / scale <= abs) i += 1;
  const r = abs >= (i + 0.5) / scale ? (i + 1) / scale : i / scale;
  const signed = x < 0 ? -r : r;
  return signed === 0 ? 0 : signed;
}

/** A validated answer to one question: `noul`; or `choice` / `score` with `confidence` and label probabilities. */
export interface QuestionAnswer {
  noul?: number;
  choice?: string;
  score?: number;
  confidence?: number;
  probabilities?: Readonly<Record<string, number>>;
}

export type JudgementKeyValue = string | number | Record<string, number>;

export type JudgementKeysResult =
  | { ok: true; keys: Record<string, JudgementKeyValue> }
  | { ok: false; code: 'not-judge' }
  | { ok: false; code: 'unanswered'; key: string }
  | { ok: false; code: 'under-floor'; key: string; confidence: number; floor: number };

function num(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}

function setKey(keys: Record<string, JudgementKeyValue>, key: string, value: JudgementKeyValue): void {
  Object.defineProperty(keys, key, { value, enumerable: true, writable: true, configurable: true });
}

function questions(node: unknown): { key: string; q: Record<string, unknown> }[] {
  const out: { key: string; q: Record<string, unknown> }[] = [];
  for (const q of asArray(member(member(node, 'content'), 'items'))) {
    const key = asString(member(q, 'key'));
    if (key !== undefined && isObject(q)) out.push({ key, q });
  }
  return out;
}

/**
 * The keys of a complete, accepted judgement of a node, question by question in
 * the node's order. A choice or score confidence that, rounded to 3 decimals, is
 * below `minConfidence` fails the whole judgement: no key at all.
 */
export function judgementKeys(
  node: unknown,
  answers: Readonly<Record<string, QuestionAnswer | undefined>>,
  minConfidence: number,
): JudgementKeysResult {
  const type = nodeType(node);
  const id = asString(member(node, 'id'));
  if (!type || !isJudgementType(type) || id === undefined) return { ok: false, code: 'not-judge' };
  const keys: Record<string, JudgementKeyValue> = {};
  let total = 0;
  let highest = 0;
  let anyPoints = false;
  for (const { key, q } of questions(node)) {
    const answer = isObject(answers) && Object.prototype.hasOwnProperty.call(answers, key) ? answers[key] : undefined;
    if (!isObject(answer)) return { ok: false, code: 'unanswered', key };
    const full = `${id}.${key}`;
    if (type === 'noul') {
      setKey(keys, full, roundHalfAway(answer.noul, 2));
      continue;
    }
    const c = roundHalfAway(answer.confidence, 3);
    if (c < minConfidence) return { ok: false, code: 'under-floor', key, confidence: c, floor: minConfidence };
    if (type === 'choice') {
      setKey(keys, full, typeof answer.choice === 'string' ? answer.choice : '');
      setKey(keys, `${full}-confidence`, c);
      continue;
    }
    const criteria = member(q, 'criteria');
    const levels = Array.isArray(criteria) ? criteria.length : 0;
    const probs = isObject(answer.probabilities) ? answer.probabilities : {};
    const probability = (i: number): number => num(member(probs, String(i)));
    setKey(keys, full, roundHalfAway(answer.score, 2));
    setKey(keys, `${full}-confidence`, c);
    const spread: Record<string, number> = {};
    for (let i = 0; i < levels; i++) spread[String(i)] = roundHalfAway(probability(i), 2);
    setKey(keys, `${full}~spread`, spread);
    const points = member(q, 'points');
    if (Array.isArray(points) && points.length === levels && levels > 0) {
      let p = 0;
      let top = 0;
      points.forEach((pt, i) => {
        p += num(pt) * probability(i);
        top = Math.max(top, num(pt));
      });
      setKey(keys, `${full}-points`, roundHalfAway(p, 2));
      total += p;
      highest += top;
      anyPoints = true;
    }
  }
  if (anyPoints) {
    setKey(keys, `${id}.total`, roundHalfAway(total, 2));
    setKey(keys, `${id}.percent`, highest === 0 ? 0 : roundHalfAway((total / highest) * 100, 0));
  }
  return { ok: true, keys };
}

/**
 * Weights per level for a level set by hand: the level clamped to 0..n−1 (a
 * non-number counts as 0) shares its weight between the two levels around it.
 */
export function spreadWeights(level: unknown, levels: number): number[] {
  const n = Number.isInteger(levels) && levels > 0 ? levels : 0;
  if (n === 0) return [];
  const x = clampLevel(level, n);
  const i = Math.floor(x);
  const j = Math.min(n - 1, i + 1);
  const f = x - i;
  const w = new Array<number>(n).fill(0);
  if (i === j) w[i] = 1;
  else {
    w[i] = roundHalfAway(1 - f, 2);
    w[j] = roundHalfAway(f, 2);
  }
  return w;
}

function clampLevel(level: unknown, n: number): number {
  const x = typeof level === 'number' && Number.isFinite(level) ? level : 0;
  return Math.max(0, Math.min(n - 1, x));
}

/**
 * The answers of a judgement set by hand: `picked` holds per question key a level
 * (score), a probability (noul) or an option name (choice); `conf` a confidence,
 * 1 when not given.
 */
export function handAnswers(
  node: unknown,
  picked: Readonly<Record<string, unknown>>,
  conf: Readonly<Record<string, unknown>> = {},
): Record<string, QuestionAnswer> {
  const type: NodeType | undefined = nodeType(node);
  const out: Record<string, QuestionAnswer> = {};
  for (const { key, q } of questions(node)) {
    const value = member(picked, key);
    const c = member(conf, key);
    const confidence = typeof c === 'number' && Number.isFinite(c) ? c : 1;
    let answer: QuestionAnswer | undefined;
    if (type === 'noul') {
      answer = { noul: Math.max(0, Math.min(1, num(value))) };
    } else if (type === 'choice') {
      const criteria = member(q, 'criteria');
      const names = isObject(criteria) ? Object.keys(criteria) : [];
      const choice = typeof value === 'string' ? value : '';
      const probabilities: Record<string, number> = {};
      for (const name of names) probabilities[name] = name === choice ? 1 : 0;
      answer = { choice, confidence, probabilities };
    } else if (type === 'score') {
      const criteria = member(q, 'criteria');
      const levels = Array.isArray(criteria) ? criteria.length : 0;
      const weights = spreadWeights(value, levels);
      const probabilities: Record<string, number> = {};
      weights.forEach((w, i) => (probabilities[String(i)] = w));
      answer = { score: levels > 0 ? clampLevel(value, levels) : num(value), confidence, probabilities };
    }
    if (answer) Object.defineProperty(out, key, { value: answer, enumerable: true, writable: true, configurable: true });
  }
  return out;
}

/** The keys of a judgement set by hand (no confidence floor). */
export function handJudgementKeys(
  node: unknown,
  picked: Readonly<Record<string, unknown>>,
  conf: Readonly<Record<string, unknown>> = {},
): JudgementKeysResult {
  return judgementKeys(node, handAnswers(node, picked, conf), 0);
}
