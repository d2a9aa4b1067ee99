// The editor's side of the player's model requests: judge tags are judged (or
// forced), anything else writes the dynamic step the student is on.
import { conditionText, holds, type ProgressRecord } from '../course/conditions';
import { spreadWeights, type QuestionAnswer } from '../course/judgement';
import { asArray, courseEdges, findNode, isJudgementType, isObject, member, nodeType, sourceLanguage } from '../course/model';
import { t } from '../workbench/prefs/i18n';
import { prefsStore } from '../workbench/prefs/prefsStore';
import { hostErrorMessage } from '../workbench/session/hostErrors';
import {
  buildWriteRequest,
  judgeAndLog,
  judgementVars,
  postChat,
  validateAnswers,
  type AiPost,
  type JudgementVars,
} from './ai';
import { previewOps, type ForcedNode, type PlayerState, type StepRecord } from './previewStore';

export interface RelayAnswer {
  status: number;
  json: unknown;
}

export interface RelayOptions {
  /** The document the request belongs to (its log gets the calls). */
  doc?: string | null;
  /** Forced judgements of that document. */
  forced?: Readonly<Record<string, ForcedNode>>;
  /** The host's `ai_post` (tests give their own). */
  post?: AiPost;
}

const JUDGE_TAG = /^#mirelto:((?:c|s|n)\d+)$/;

function failure(status: number, message: string): RelayAnswer {
  return { status, json: { error: { message } } };
}

function textAnswer(text: string): RelayAnswer {
  return { status: 200, json: { content: [{ type: 'text', text }] } };
}

function judgedAnswer(judged: boolean, vars: JudgementVars): RelayAnswer {
  return textAnswer(JSON.stringify({ judged, vars: judged ? vars : {} }));
}

function recordOf(state: PlayerState | null | undefined): ProgressRecord {
  return isObject(state?.vars) ? (state.vars as ProgressRecord) : {};
}

/** The answers a forced judgement stands for, one per question. */
export function forcedAnswers(node: unknown, forced: ForcedNode): Record<string, QuestionAnswer> {
  const type = nodeType(node);
  const out: Record<string, QuestionAnswer> = {};
  for (const item of asArray(member(member(node, 'content'), 'items'))) {
    const key = member(item, 'key');
    if (typeof key !== 'string') continue;
    const f = Object.hasOwn(forced, key) ? forced[key] : undefined;
    const confidence = typeof f?.confidence === 'number' ? f.confidence : 1;
    let answer: QuestionAnswer;
    if (type === 'noul') {
      answer = { noul: f?.value as number };
    } else if (type === 'choice') {
      const criteria = member(item, 'criteria');
      const names = isObject(criteria) ? Object.keys(criteria) : [];
      const probabilities: Record<string, number> = {};
      for (const name of names) probabilities[name] = name === f?.value ? 1 : 0;
      answer = { choice: f?.value as string, confidence, probabilities };
    } else {
      const criteria = member(item, 'criteria');
      const levels = Array.isArray(criteria) ? criteria.length : 0;
      const probabilities: Record<string, number> = {};
      spreadWeights(f?.value, levels).forEach((w, i) => (probabilities[String(i)] = w));
      answer = { score: f?.value as number, confidence, probabilities };
    }
    Object.defineProperty(out, key, { value: answer, enumerable: true, writable: true, configurable: true });
  }
  return out;
}

function forcedJudgement(course: unknown, id: string, forced: ForcedNode, doc: string | null | undefined): RelayAnswer {
  const node = findNode(course, id);
  const type = nodeType(node)!;
  const content = member(node, 'content');
  try {
    const valid = validateAnswers(forcedAnswers(node, forced), type, member(content, 'items'));
    const vars = judgementVars(id, type, content, valid, 0);
    previewOps.log(
      {
        node: id,
        kind: 'judge',
        endpoint: 'forced',
        model: '—',
        answered: '—',
        tokensIn: null,
        tokensOut: null,
        cost: null,
        ms: 0,
        ok: true,
        note: t('preview.forced'),
        request: forced,
        response: JSON.stringify(vars),
      },
      doc,
    );
    return judgedAnswer(true, vars);
  } catch (error) {
    previewOps.noteNotJudged(id, t('preview.forced') + ': ' + hostErrorMessage(error), doc);
    return judgedAnswer(false, {});
  }
}

/** Answers one model request of the player playing `course` from `state`. Never throws. */
export async function relayPlayerRequest(
  course: unknown,
  state: PlayerState | null | undefined,
  bodyText: string,
  options: RelayOptions = {},
): Promise<RelayAnswer> {
  let content: unknown;
  try {
    const body: unknown = JSON.parse(bodyText);
    content = member(asArray(member(body, 'messages'))[0], 'content');
    if (typeof content !== 'string') throw new Error('no text');
  } catch {
    return failure(400, 'unknown request');
  }
  const record = recordOf(state);
  const lang = typeof state?.lang === 'string' && state.lang !== '' ? state.lang : sourceLanguage(course);
  const doc = options.doc;
  const tag = JUDGE_TAG.exec((content as string).trim());
  try {
    if (tag) {
      const id = tag[1];
      const node = findNode(course, id);
      if (!node || !isJudgementType(nodeType(node))) return failure(400, `node ${id} is not a node the AI judges`);
      const forced = options.forced && Object.hasOwn(options.forced, id) ? options.forced[id] : undefined;
      if (forced) return forcedJudgement(course, id, forced, doc);
      const result = await judgeAndLog(course, id, record, doc, options.post);
      return judgedAnswer(result.judged, result.vars);
    }
    const current = typeof state?.currentId === 'string' ? state.currentId : '';
    const type = nodeType(findNode(course, current));
    if (type !== 'dynamic-md' && type !== 'dynamic-html') return failure(502, 'no step to write');
    const ai = prefsStore.getState().ai;
    const request = buildWriteRequest(course, current, lang, record, { model: ai.model, temperature: ai.temperature, maxTokens: ai.maxTokens });
    const answer = await postChat(request.body, { node: current, kind: 'generate' }, doc, ai, options.post);
    return textAnswer(answer.text);
  } catch (error) {
    return failure(502, hostErrorMessage(error));
  }
}

/**
 * The step record between two player states: from the previous current node to the
 * new one, by the first edge whose condition holds on the new record.
 */
export function stepBetween(course: unknown, previous: PlayerState | undefined, next: PlayerState): StepRecord | null {
  const from = previous?.currentId;
  if (typeof from !== 'string') return null;
  const before = Array.isArray(previous?.history) ? previous.history.length : -1;
  const after = Array.isArray(next.history) ? next.history.length : -2;
  if (after !== before + 1) return null;
  const record = recordOf(next);
  const edges = courseEdges(course);
  let edge = -1;
  for (let i = 0; i < edges.length; i++) {
    if (member(edges[i], 'from') === from && holds(member(edges[i], 'when'), record)) {
      edge = i;
      break;
    }
  }
  const when = edge >= 0 ? member(edges[edge], 'when') : undefined;
  const reason = edge < 0 ? t('preview.end') : when === undefined || when === null ? t('canvas.fallback') : conditionText(when);
  return { from, to: typeof next.currentId === 'string' ? next.currentId : null, edge, reason };
}
