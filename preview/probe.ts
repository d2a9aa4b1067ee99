// The judgement probe's logic: the keys a judgement node reads, sample values typed
// by the key catalogue, the request body, a pasted answer, and the edge that would follow.
import { conditionText, type ProgressRecord } from '../course/conditions';
import { asArray, courseEdges, isObject, member, nodeType } from '../course/model';
import { placeholderKeys } from '../course/placeholders';
import type { KeyEntry } from '../course/progress';
import { hostErrorMessage } from '../workbench/session/hostErrors';
import { holds } from '../course/conditions';
import {
  AiError,
  buildJudgeBody,
  checkJudgeModel,
  judgementVars,
  numericValue,
  resolveJudgeState,
  sameModelSlug,
  validateAnswers,
  type JudgeBody,
  type JudgementVars,
  type JudgeSettings,
} from './ai';

/** Every `{{STORAGE}}` key the node's state and question instructions read, once each, in order. */
export function keysRead(node: unknown): string[] {
  const content = member(node, 'content');
  const out: string[] = [];
  const add = (text: unknown) => {
    for (const key of placeholderKeys(text)) if (!out.includes(key)) out.push(key);
  };
  const state = member(content, 'state');
  if (isObject(state)) {
    for (const value of Object.values(state)) {
      if (Array.isArray(value)) value.forEach(add);
      else add(value);
    }
  }
  for (const item of asArray(member(content, 'items'))) add(member(item, 'instructions'));
  return out;
}

/** A sample box's first text, from the preview's progress record. */
export function sampleText(record: ProgressRecord, key: string): string {
  const value = isObject(record) && Object.hasOwn(record, key) ? record[key] : undefined;
  if (value === undefined) return '';
  return typeof value === 'string' ? value : (JSON.stringify(value) ?? '');
}

const NUMERIC_SCALES = new Set(['percent', 'unit', 'level', 'count', 'points']);

/** The sample texts as a progress record, each typed by its key's scale. */
export function sampleRecord(texts: Readonly<Record<string, string>>, catalogue: readonly KeyEntry[]): Record<string, unknown> {
  const scales = new Map(catalogue.map((e) => [e.key, e.scale]));
  const out: Record<string, unknown> = {};
  for (const [key, text] of Object.entries(texts)) {
    const scale = scales.get(key);
    let value: unknown = text;
    if (scale === 'list') value = text.split(',').map((p) => p.trim()).filter((p) => p !== '');
    else if (scale === 'bool') value = text === 'true';
    else if (scale && NUMERIC_SCALES.has(scale) && text.trim() !== '') {
      const n = numericValue(text);
      if (n !== undefined) value = n;
    }
    Object.defineProperty(out, key, { value, enumerable: true, writable: true, configurable: true });
  }
  return out;
}

/** The decisions body the probe shows: the slug checked, or as set when the check fails. */
export function probeBody(node: unknown, record: ProgressRecord, slug: string): { body: JudgeBody; problem: string | null } {
  let checked = slug;
  let problem: string | null = null;
  try {
    checked = checkJudgeModel(slug);
  } catch (error) {
    problem = hostErrorMessage(error);
  }
  const content = member(node, 'content');
  const body = buildJudgeBody(String(nodeType(node) ?? ''), member(content, 'items'), resolveJudgeState(member(content, 'state'), record), checked);
  return { body, problem };
}

export interface ProbeResult {
  judged: boolean;
  vars: JudgementVars;
  reason: string | null;
}

/** Evaluates an answer pasted by the author, as the service would judge it. */
export function evaluatePasted(text: string, node: unknown, settings: Pick<JudgeSettings, 'model' | 'minConfidence' | 'strictModel'>): ProbeResult {
  try {
    const parsed: unknown = JSON.parse(text);
    const id = String(member(node, 'id') ?? '');
    const type = String(nodeType(node) ?? '');
    const model = member(parsed, 'model');
    const answered = model === undefined || model === null ? '' : typeof model === 'string' ? model : JSON.stringify(model);
    if (settings.strictModel && answered !== '') {
      let slug = settings.model.trim();
      try {
        slug = checkJudgeModel(settings.model);
      } catch {
        // An unchecked slug still names what was asked for.
      }
      if (!sameModelSlug(answered, slug)) throw new AiError('other-model', { answered, model: slug });
    }
    const answers = isObject(parsed) && Object.hasOwn(parsed, 'answers') ? parsed.answers : parsed;
    if (!isObject(answers) || Object.keys(answers).length === 0) throw new AiError('no-answers');
    const content = member(node, 'content');
    const valid = validateAnswers(answers, type, member(content, 'items'));
    return { judged: true, vars: judgementVars(id, type, content, valid, Number(settings.minConfidence)), reason: null };
  } catch (error) {
    return { judged: false, vars: {}, reason: hostErrorMessage(error) };
  }
}

export interface EdgeLine {
  to: string;
  /** The condition's one-line text, or null for the fallback. */
  condition: string | null;
}

/** The first edge leaving the node whose condition holds on the record; null when none does. */
export function edgeTaken(course: unknown, id: string, record: ProgressRecord): EdgeLine | null {
  for (const edge of courseEdges(course)) {
    if (member(edge, 'from') !== id) continue;
    const when = member(edge, 'when');
    if (!holds(when, record)) continue;
    return { to: String(member(edge, 'to') ?? ''), condition: when === undefined || when === null ? null : conditionText(when) };
  }
  return null;
}

/** An example answer for the paste box: the judge slug with a date, and one answer per question. */
export function exampleAnswer(node: unknown, slug: string): string {
  const type = nodeType(node);
  const answers: Record<string, unknown> = {};
  for (const item of asArray(member(member(node, 'content'), 'items'))) {
    const key = member(item, 'key');
    if (typeof key !== 'string') continue;
    const criteria = member(item, 'criteria');
    if (type === 'noul') answers[key] = { noul: 0.8 };
    else if (type === 'choice') {
      const names = isObject(criteria) ? Object.keys(criteria) : ['a', 'b'];
      answers[key] = { choice: names[0], confidence: 0.9, probabilities: Object.fromEntries(names.map((n, i) => [n, i === 0 ? 1 : 0])) };
    } else {
      const n = Array.isArray(criteria) ? criteria.length : 2;
      answers[key] = { score: n - 1, confidence: 0.9, probabilities: Object.fromEntries(Array.from({ length: n }, (_, i) => [String(i), i === n - 1 ? 1 : 0])) };
    }
  }
  return JSON.stringify({ model: slug.trim() + '-20260917', answers }, null, 2);
}
