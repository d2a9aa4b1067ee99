// The editor's own AI service: writing dynamic pages through chat completions and
// judging judgement nodes through the decisions endpoint, with strict validation.
import { textForm, type ProgressRecord } from '../course/conditions';
import { judgementKeys, roundHalfAway, type JudgementKeyValue, type QuestionAnswer } from '../course/judgement';
import { asArray, findNode, isJudgementType, isObject, member, nodeType, pickText, type NodeType } from '../course/model';
import { resolvePlaceholders, storageText } from '../course/placeholders';
import { getHost, type HostAnswer } from '../workbench/host/host';
import { prefsStore, type AiPrefs, type JudgePrefs } from '../workbench/prefs/prefsStore';
import { t } from '../workbench/prefs/i18n';
import { hostErrorMessage, KeyedError } from '../workbench/session/hostErrors';
import { previewOps, type CallEntry } from './previewStore';

export { roundHalfAway };

export type AiCode =
  | 'not-writer'
  | 'no-prompt'
  | 'not-judge'
  | 'no-model'
  | 'alias'
  | 'unanswered'
  | 'no-number'
  | 'no-options'
  | 'no-choice'
  | 'choice-unknown'
  | 'no-scale'
  | 'no-level'
  | 'off-scale'
  | 'no-confidence'
  | 'not-unit'
  | 'no-probabilities'
  | 'label-missing'
  | 'label-not-number'
  | 'label-unknown'
  | 'not-one'
  | 'under-floor'
  | 'unreachable'
  | 'unreadable'
  | 'refused'
  | 'other-model'
  | 'no-answers';

/** A failure of the AI service: a catalogue key "ai.why.<code>" with its parameters. */
export class AiError extends KeyedError {
  readonly code: AiCode;
  constructor(code: AiCode, params: Record<string, string | number> = {}) {
    super('ai.why.' + code, params);
    this.name = 'AiError';
    this.code = code;
  }
}

// ---------------------------------------------------------------------------
// Numbers and text forms.

const NUMERIC_TEXT = /^\s*[+-]?(\d+(\.\d+)?|\.\d+)([eE][+-]?\d+)?\s*$/;

/** The number of a numeric value (a finite number, or a text written as a number); undefined otherwise. */
export function numericValue(value: unknown): number | undefined {
  if (typeof value === 'number') return Number.isFinite(value) ? value : undefined;
  if (typeof value === 'string' && NUMERIC_TEXT.test(value)) {
    const n = Number(value.trim());
    return Number.isFinite(n) ? n : undefined;
  }
  return undefined;
}

/** How a stored value reads in an editor text: numbers canonical ("0.50" → 0.5), booleans as words. */
export function displayValue(value: unknown): string {
  const n = numericValue(value);
  if (n !== undefined) return String(n);
  if (typeof value === 'boolean') return value ? 'true' : 'false';
  return storageText(value);
}

/** A parameter value as the messages show it. */
function paramText(value: unknown): string {
  return typeof value === 'string' ? value : textForm(value);
}

/** `{{STORAGE: key}}` placeholders replaced by the record's values. */
export function resolveStorage(text: unknown, record: ProgressRecord): string {
  return resolvePlaceholders(text, record);
}

/** "$" and the amount (4 decimals from a cent up, else 6), trailing zeros dropped; "—" for none. */
export function formatCost(dollars: number | null | undefined): string {
  if (typeof dollars !== 'number' || !Number.isFinite(dollars)) return '—';
  const fixed = dollars.toFixed(Math.abs(dollars) >= 0.01 ? 4 : 6);
  return '$' + fixed.replace(/0+$/, '').replace(/\.$/, '');
}

// ---------------------------------------------------------------------------
// Rendering a judgement already made (for the writing model).

/** The judgement of a node as the writing model reads it, in the editor's number formats. */
export function renderJudgement(node: unknown, record: ProgressRecord): string {
  const id = String(member(node, 'id') ?? '');
  const type = nodeType(node);
  const content = member(node, 'content');
  const has = (key: string): boolean => isObject(record) && Object.hasOwn(record, key) && record[key] !== undefined && record[key] !== null;
  const value = (key: string): unknown => (has(key) ? record[key] : undefined);
  const lines = [
    '--- THE JUDGEMENT ALREADY MADE ---',
    '',
    'This was decided by a separate model against the scale written below. It is settled: explain it, do not revisit it.',
    '',
    'What was judged:',
  ];
  const state = member(content, 'state');
  if (isObject(state)) {
    for (const [name, field] of Object.entries(state)) {
      const text = Array.isArray(field) ? field.map((v) => paramText(v)).join(', ') : paramText(field);
      lines.push('  ' + name + ': ' + resolveStorage(text, record));
    }
  }
  for (const item of asArray(member(content, 'items'))) {
    const key = member(item, 'key');
    if (typeof key !== 'string') continue;
    const full = id + '.' + key;
    if (!has(full)) continue;
    const v = value(full);
    lines.push('', 'Question "' + key + '": ' + paramText(member(item, 'instructions') ?? ''));
    const criteria = member(item, 'criteria');
    if (type === 'score' && Array.isArray(criteria)) {
      const n = criteria.length;
      lines.push('  Level reached: ' + displayValue(v) + ' on a scale of 0 to ' + (n - 1));
      const spread = value(full + '~spread');
      const level = numericValue(v);
      const nearest = level === undefined ? undefined : roundHalfAway(level);
      criteria.forEach((text, c) => {
        let line = '    ' + c + ' - ' + paramText(text);
        const w = numericValue(member(spread, String(c)));
        if (w !== undefined) line += '  (' + roundHalfAway(100 * w) + '% of the weight)';
        if (nearest === c) line += '  <- nearest level';
        lines.push(line);
      });
    } else {
      lines.push('  Answer: ' + displayValue(v));
    }
    if (has(full + '-points')) lines.push('  Points: ' + displayValue(value(full + '-points')));
    if (has(full + '-confidence')) lines.push('  How sure the model is: ' + displayValue(value(full + '-confidence')));
  }
  if (has(id + '.total')) {
    const percent = has(id + '.percent') ? displayValue(value(id + '.percent')) : '0';
    lines.push('', 'Total: ' + displayValue(value(id + '.total')) + ' points (' + percent + '% of the highest possible)');
  }
  return lines.join('\n');
}

// ---------------------------------------------------------------------------
// Writing.

export interface WriteSettings {
  model: string;
  temperature: number;
  maxTokens: number;
}

export interface ChatBody {
  model: string;
  max_tokens: number;
  temperature: number;
  usage: { include: true };
  messages: { role: 'system' | 'user'; content: string }[];
}

export interface WriteRequest {
  system: string;
  prompt: string;
  body: ChatBody;
}

/** The chat body that writes a dynamic node for a student. Throws `not-writer` or `no-prompt`. */
export function buildWriteRequest(course: unknown, id: string, lang: string, record: ProgressRecord, settings: WriteSettings): WriteRequest {
  const node = findNode(course, id);
  const type = nodeType(node);
  if (type !== 'dynamic-md' && type !== 'dynamic-html') throw new AiError('not-writer', { node: id });
  const raw = pickText(member(member(node, 'content'), 'prompt'), lang);
  if (raw.trim() === '') throw new AiError('no-prompt', { node: id });
  let prompt = resolveStorage(raw, record);
  const from = member(member(node, 'content'), 'from');
  const judge = typeof from === 'string' ? findNode(course, from) : undefined;
  if (judge) prompt += '\n\n' + renderJudgement(judge, record);
  const systemPrompt = member(member(course, 'info'), 'system-prompt');
  const system = ((typeof systemPrompt === 'string' ? systemPrompt : '') + '\n\nThe student\'s language is "' + lang + '". Answer in that language.').trim();
  const maxTokens = Math.trunc(Number(settings.maxTokens));
  const body: ChatBody = {
    model: settings.model,
    max_tokens: Number.isFinite(maxTokens) ? maxTokens : 1200,
    temperature: Number(settings.temperature),
    usage: { include: true },
    messages: [
      { role: 'system', content: system },
      { role: 'user', content: prompt },
    ],
  };
  return { system, prompt, body };
}

export interface ChatResult {
  text: string;
  model: string;
  tokensIn: number | null;
  tokensOut: number | null;
  cost: number | null;
  ms: number;
  http: HostAnswer;
}

/** A writing failure, its message already the author's text. */
export class ChatFailure extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'ChatFailure';
  }
}

export type AiPost = (url: string, body: unknown, timeout: number | null) => Promise<HostAnswer>;

function hostPost(): AiPost {
  return (url, body, timeout) => getHost().aiPost(url, body, timeout);
}

/** Seconds as the host takes them: a positive whole number, or null for its default. */
function wholeSeconds(value: unknown): number | null {
  const n = typeof value === 'number' ? Math.round(value) : NaN;
  return Number.isFinite(n) && n > 0 ? n : null;
}

function countOf(value: unknown): number | null {
  return typeof value === 'number' && Number.isFinite(value) ? value : null;
}

export interface CallContext {
  node: string;
  kind: 'generate' | 'judge';
}

/**
 * Sends a writing request with `ai_post`, logs the call in the document's preview
 * store, and gives the text; rejects with a `ChatFailure` holding the author's text.
 */
export async function postChat(
  body: ChatBody,
  context: CallContext,
  doc: string | null | undefined,
  settings: Pick<AiPrefs, 'url' | 'timeout'> = prefsStore.getState().ai,
  post: AiPost = hostPost(),
): Promise<ChatResult> {
  const entry = (fields: Partial<CallEntry>): Omit<CallEntry, 'id' | 'at'> => ({
    node: context.node,
    kind: context.kind,
    endpoint: 'chat/completions',
    model: body.model,
    answered: '',
    tokensIn: null,
    tokensOut: null,
    cost: null,
    ms: 0,
    ok: false,
    note: '',
    request: body,
    response: '',
    ...fields,
  });
  let http: HostAnswer;
  try {
    http = await post(settings.url, body, wholeSeconds(settings.timeout));
  } catch (error) {
    const message = hostErrorMessage(error);
    previewOps.log(entry({ note: message }), doc);
    throw new ChatFailure(message);
  }
  const json = http.json;
  const content = member(member(asArray(member(json, 'choices'))[0], 'message'), 'content');
  const text = typeof content === 'string' ? content.trim() : '';
  const answered = typeof member(json, 'model') === 'string' ? (member(json, 'model') as string) : '';
  const usage = member(json, 'usage');
  const tokensIn = countOf(member(usage, 'prompt_tokens'));
  const tokensOut = countOf(member(usage, 'completion_tokens'));
  const cost = countOf(member(usage, 'cost'));
  // A host error says more than an empty text: it comes first.
  const problem = http.error !== null && http.error !== undefined ? hostErrorMessage(http.error) : text === '' ? t('ai.empty') : null;
  previewOps.log(
    entry({
      answered,
      tokensIn,
      tokensOut,
      cost,
      ms: typeof http.ms === 'number' ? http.ms : 0,
      ok: problem === null,
      note: problem ?? '',
      response: typeof http.raw === 'string' ? http.raw : '',
    }),
    doc,
  );
  if (problem !== null) {
    if (http.status === 0) throw new ChatFailure(hostErrorMessage(new AiError('unreachable', { error: String(http.error ?? problem) })));
    throw new ChatFailure(problem);
  }
  return { text, model: answered, tokensIn, tokensOut, cost, ms: typeof http.ms === 'number' ? http.ms : 0, http };
}

// ---------------------------------------------------------------------------
// Judging.

/** The trimmed judge slug; throws `no-model` or `alias`. */
export function checkJudgeModel(slug: unknown): string {
  const s = typeof slug === 'string' ? slug.trim() : '';
  if (s === '') throw new AiError('no-model');
  if (/(latest|preview|newest)$/i.test(s) || !/\d/.test(s)) throw new AiError('alias', { model: s });
  return s;
}

/** The judge-model problem as the author's text, or null when the slug passes. */
export function judgeModelProblem(slug: unknown): string | null {
  try {
    checkJudgeModel(slug);
    return null;
  } catch (error) {
    return hostErrorMessage(error);
  }
}

/** The answered slug is the wanted one, or it followed by "-" and an eight-digit date. */
export function sameModelSlug(answered: string, wanted: string): boolean {
  if (answered === wanted) return true;
  return answered.startsWith(wanted + '-') && /^\d{8}$/.test(answered.slice(wanted.length + 1));
}

export interface JudgeQuestion {
  type: string;
  instructions: unknown;
  criteria?: unknown;
}

export interface JudgeBody {
  model: string;
  state: Record<string, string | string[]>;
  questions: Record<string, JudgeQuestion>;
  provider: { allow_fallbacks: false };
}

function setOwn<T>(target: Record<string, T>, key: string, value: T): void {
  Object.defineProperty(target, key, { value, enumerable: true, writable: true, configurable: true });
}

function emptyCriteria(criteria: unknown): boolean {
  if (criteria === undefined || criteria === null) return true;
  if (Array.isArray(criteria)) return criteria.length === 0;
  return isObject(criteria) && Object.keys(criteria).length === 0;
}

/** The decisions request body, members in the service's order. */
export function buildJudgeBody(type: string, questions: unknown, state: Record<string, string | string[]>, slug: string): JudgeBody {
  const qs: Record<string, JudgeQuestion> = {};
  for (const item of asArray(questions)) {
    const key = member(item, 'key');
    if (typeof key !== 'string') continue;
    const q: JudgeQuestion = { type, instructions: member(item, 'instructions') };
    const criteria = member(item, 'criteria');
    if (!emptyCriteria(criteria)) q.criteria = criteria;
    setOwn(qs, key, q);
  }
  return { model: slug, state, questions: qs, provider: { allow_fallbacks: false } };
}

/** A judgement state with every field (every entry of a list field) taken as text, placeholders resolved. */
export function resolveJudgeState(state: unknown, record: ProgressRecord): Record<string, string | string[]> {
  const out: Record<string, string | string[]> = {};
  if (!isObject(state)) return out;
  for (const [name, value] of Object.entries(state)) {
    setOwn(out, name, Array.isArray(value) ? value.map((v) => resolveStorage(paramText(v), record)) : resolveStorage(paramText(value), record));
  }
  return out;
}

function ownMember(holder: unknown, key: string): unknown {
  return isObject(holder) && Object.hasOwn(holder, key) ? holder[key] : undefined;
}

function checkUnit(key: string, value: unknown, missing: AiCode): number {
  const n = numericValue(value);
  if (n === undefined) throw new AiError(missing, { key });
  if (n < 0 || n > 1) throw new AiError('not-unit', { key, value: paramText(value) });
  return n;
}

function checkProbabilities(key: string, value: unknown, labels: readonly string[]): Record<string, number> {
  if (!isObject(value) || Object.keys(value).length === 0) throw new AiError('no-probabilities', { key });
  const out: Record<string, number> = {};
  let sum = 0;
  for (const label of labels) {
    if (!Object.hasOwn(value, label)) throw new AiError('label-missing', { key, label });
    const raw = value[label];
    const n = numericValue(raw);
    if (n === undefined) throw new AiError('label-not-number', { key, label });
    if (n < 0 || n > 1) throw new AiError('not-unit', { key, value: paramText(raw) });
    setOwn(out, label, n);
    sum += n;
  }
  for (const [label, raw] of Object.entries(value)) {
    if (labels.includes(label)) continue;
    const n = numericValue(raw);
    if (n !== undefined && n > 0) throw new AiError('label-unknown', { key, label });
  }
  const tolerance = Math.max(0.02, 0.005 * labels.length);
  // The small margin keeps a sum exactly at the tolerance from failing on binary rounding.
  if (Math.abs(sum - 1) > tolerance + 1e-9) throw new AiError('not-one', { key, sum: roundHalfAway(sum, 3) });
  return out;
}

/** The answers, question by question in the node's order; throws the first problem found. */
export function validateAnswers(answers: unknown, type: string, questions: unknown): Record<string, QuestionAnswer> {
  const out: Record<string, QuestionAnswer> = {};
  for (const item of asArray(questions)) {
    const key = member(item, 'key');
    if (typeof key !== 'string') continue;
    const answer = ownMember(answers, key);
    if (!isObject(answer)) throw new AiError('unanswered', { key });
    const criteria = member(item, 'criteria');
    if (type === 'noul') {
      setOwn(out, key, { noul: checkUnit(key, ownMember(answer, 'noul'), 'no-number') });
    } else if (type === 'choice') {
      const labels = isObject(criteria) ? Object.keys(criteria) : [];
      if (labels.length === 0) throw new AiError('no-options', { key });
      const raw = ownMember(answer, 'choice');
      const choice = typeof raw === 'string' ? raw.trim() : '';
      if (choice === '') throw new AiError('no-choice', { key });
      if (!labels.includes(choice)) throw new AiError('choice-unknown', { key, choice });
      const confidence = checkUnit(key, ownMember(answer, 'confidence'), 'no-confidence');
      const probabilities = checkProbabilities(key, ownMember(answer, 'probabilities'), labels);
      setOwn(out, key, { choice, confidence, probabilities });
    } else if (type === 'score') {
      const levels = Array.isArray(criteria) ? criteria.length : 0;
      if (levels < 2) throw new AiError('no-scale', { key });
      const raw = ownMember(answer, 'score');
      const score = numericValue(raw);
      if (score === undefined) throw new AiError('no-level', { key });
      if (score < 0 || score > levels - 1) throw new AiError('off-scale', { key, score: paramText(raw), levels });
      const confidence = checkUnit(key, ownMember(answer, 'confidence'), 'no-confidence');
      const labels = Array.from({ length: levels }, (_, i) => String(i));
      const probabilities = checkProbabilities(key, ownMember(answer, 'probabilities'), labels);
      setOwn(out, key, { score, confidence, probabilities });
    } else {
      throw new AiError('not-judge', { node: '' });
    }
  }
  return out;
}

export type JudgementVars = Record<string, JudgementKeyValue>;

/** The progress keys of validated answers; throws `under-floor` when a confidence is under the floor. */
export function judgementVars(id: string, type: string, content: unknown, answers: Record<string, QuestionAnswer>, floor: number): JudgementVars {
  const result = judgementKeys({ id, type, content }, answers, Number.isFinite(floor) ? floor : 0);
  if (result.ok) return result.keys;
  if (result.code === 'under-floor') throw new AiError('under-floor', { key: result.key, sure: result.confidence, floor: result.floor });
  if (result.code === 'unanswered') throw new AiError('unanswered', { key: result.key });
  throw new AiError('not-judge', { node: id });
}

export interface JudgementResult {
  judged: boolean;
  vars: JudgementVars;
  reason: string | null;
  model: string;
  body: JudgeBody | null;
  http: HostAnswer | null;
  answered: string;
  answers: Record<string, unknown>;
}

export type JudgeSettings = Pick<JudgePrefs, 'model' | 'minConfidence' | 'strictModel' | 'url' | 'timeout'>;

/** The judge settings as one snapshot, read now. */
export function judgeSettings(): JudgeSettings {
  const j = prefsStore.getState().judge;
  return { model: j.model, minConfidence: j.minConfidence, strictModel: j.strictModel, url: j.url, timeout: j.timeout };
}

/**
 * Judges a judgement node on a progress record. Throws only `not-judge`; every
 * other failure is a result not judged, with its reason.
 */
export async function judgeNode(
  course: unknown,
  id: string,
  record: ProgressRecord,
  settings: JudgeSettings,
  send: AiPost,
): Promise<JudgementResult> {
  const node = findNode(course, id);
  const type = nodeType(node);
  if (!type || !isJudgementType(type)) throw new AiError('not-judge', { node: id });
  const result: JudgementResult = { judged: false, vars: {}, reason: null, model: settings.model, body: null, http: null, answered: '', answers: {} };
  try {
    const slug = checkJudgeModel(settings.model);
    const content = member(node, 'content');
    const state = resolveJudgeState(member(content, 'state'), record);
    result.body = buildJudgeBody(type, member(content, 'items'), state, slug);
    const http = await send(settings.url, result.body, wholeSeconds(settings.timeout));
    result.http = http;
    if (http.error !== null && http.error !== undefined) {
      if (http.status === 0) throw new AiError('unreachable', { error: http.error });
      if (http.json === null || http.json === undefined) throw new AiError('unreadable');
      throw new AiError('refused', { error: http.error });
    }
    const answers = member(http.json, 'answers');
    result.answers = isObject(answers) ? answers : {};
    const model = member(http.json, 'model');
    result.answered = model === undefined || model === null ? '' : paramText(model);
    if (settings.strictModel && result.answered !== '' && !sameModelSlug(result.answered, slug)) {
      throw new AiError('other-model', { answered: result.answered, model: slug });
    }
    if (Object.keys(result.answers).length === 0) throw new AiError('no-answers');
    const valid = validateAnswers(result.answers, type, member(content, 'items'));
    result.vars = judgementVars(id, type, content, valid, Number(settings.minConfidence));
    result.judged = true;
  } catch (error) {
    result.judged = false;
    result.vars = {};
    result.reason = hostErrorMessage(error);
  }
  return result;
}

/**
 * Judges with the current settings through `ai_post`, logs the call in the
 * document's preview store and, when not judged, notes why.
 */
export async function judgeAndLog(
  course: unknown,
  id: string,
  record: ProgressRecord,
  doc: string | null | undefined,
  send: AiPost = hostPost(),
): Promise<JudgementResult> {
  const result = await judgeNode(course, id, record, judgeSettings(), send);
  const usage = member(result.http?.json, 'usage');
  previewOps.log(
    {
      node: id,
      kind: 'judge',
      endpoint: 'decisions',
      model: result.model,
      answered: result.answered,
      tokensIn: countOf(member(usage, 'input_tokens')),
      tokensOut: countOf(member(usage, 'output_tokens')),
      cost: countOf(member(usage, 'cost')),
      ms: typeof result.http?.ms === 'number' ? result.http.ms : 0,
      ok: result.judged,
      note: result.reason ?? '',
      request: result.body,
      response: typeof result.http?.raw === 'string' ? result.http.raw : '',
    },
    doc,
  );
  if (!result.judged) previewOps.noteNotJudged(id, result.reason ?? '', doc);
  return result;
}

// ---------------------------------------------------------------------------
// The model list.

let models: Promise<string[]> | null = null;
let modelsKnown: string[] | null = null;

/** The ids of the service's models, sorted; fetched once per run, again after a failure. */
export function listModels(): Promise<string[]> {
  if (modelsKnown) return Promise.resolve(modelsKnown);
  if (models) return models;
  models = (async () => {
    try {
      const answer = await getHost().aiModels();
      const ids = asArray(member(answer, 'data'))
        .map((e) => member(e, 'id'))
        .filter((id): id is string => typeof id === 'string');
      ids.sort();
      modelsKnown = ids;
      return ids;
    } catch {
      return [];
    } finally {
      models = null;
    }
  })();
  return models;
}

/** Forgets the model list (tests). */
export function resetModelList(): void {
  models = null;
  modelsKnown = null;
}

/** Whether a node type is one the AI judges. */
export function isJudge(type: NodeType | undefined): boolean {
  return type !== undefined && isJudgementType(type);
}
