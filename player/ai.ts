// The player's AI client: a chat host's sampler, a Messages request, or a completion function, in that order.
import { resolvePlaceholders, storageText } from './rules';
import { Texts } from './texts';

export const AI_ENDPOINT = 'https://api.anthropic.com/v1/messages';
export const AI_MODEL = 'claude-sonnet-4-6';
export const AI_MAX_TOKENS = 1000;
export const AI_SEPARATOR = '\n\n---\n\n';
export const JUDGE_TAG = '#mirelto:';

type Sampler = (text: string) => Promise<unknown> | unknown;
type Node = Record<string, unknown>;
type Vars = Record<string, unknown>;

interface ClaudeGlobal {
  use?: (name: string) => unknown;
  complete?: (text: string) => Promise<unknown> | unknown;
}

function claudeGlobal(): ClaudeGlobal | null {
  const c = (globalThis as { claude?: unknown }).claude;
  return c && typeof c === 'object' ? (c as ClaudeGlobal) : null;
}

let samplerLooked = false;
let sharedSampler: Sampler | null = null;

function findSampler(): Sampler | null {
  if (samplerLooked) return sharedSampler;
  samplerLooked = true;
  try {
    const c = claudeGlobal();
    if (c && typeof c.use === 'function') {
      const s = c.use('sample');
      if (typeof s === 'function') sharedSampler = s as Sampler;
    }
  } catch {
    sharedSampler = null;
  }
  return sharedSampler;
}

/** Forgets the sampler found on the page, so that a test can look again. */
export function resetSamplerLookup(): void {
  samplerLooked = false;
  sharedSampler = null;
}

class Unreachable extends Error {}

function member(value: unknown, name: string): unknown {
  return value && typeof value === 'object' ? (value as Record<string, unknown>)[name] : undefined;
}

function valueText(value: unknown): string {
  return storageText(value);
}

export class Ai {
  readonly systemPrompt: string;

  constructor(systemPrompt?: unknown) {
    this.systemPrompt = typeof systemPrompt === 'string' ? systemPrompt : '';
  }

  static resolve(text: unknown, vars: unknown): string {
    return resolvePlaceholders(text, (vars && typeof vars === 'object' ? vars : {}) as Vars);
  }

  /** The judgement already made at a judgement node, as the writing model reads it. */
  static judgement(node: unknown, vars: unknown): string {
    const record = (vars && typeof vars === 'object' ? vars : {}) as Vars;
    const id = String(member(node, 'id') ?? '');
    const type = member(node, 'type');
    const content = member(node, 'content');
    const lines = [
      '--- THE JUDGEMENT ALREADY MADE ---',
      '',
      'This was decided by a separate model against the scale written below. It is settled: explain it, do not revisit it.',
      '',
      'What was judged:',
    ];
    const state = member(content, 'state');
    if (state && typeof state === 'object' && !Array.isArray(state)) {
      for (const [name, value] of Object.entries(state as Record<string, unknown>)) {
        const text = Array.isArray(value) ? value.map((v) => valueText(v)).join(', ') : value;
        lines.push('  ' + name + ': ' + Ai.resolve(typeof text === 'string' ? text : valueText(text), record));
      }
    }
    const has = (key: string): boolean => record[key] !== undefined && record[key] !== null;
    const items = member(content, 'items');
    for (const item of Array.isArray(items) ? items : []) {
      const key = member(item, 'key');
      if (typeof key !== 'string') continue;
      const full = id + '.' + key;
      if (!has(full)) continue;
      const value = record[full];
      lines.push('', 'Question "' + key + '": ' + valueText(member(item, 'instructions')));
      const criteria = member(item, 'criteria');
      if (type === 'score' && Array.isArray(criteria)) {
        const n = criteria.length;
        lines.push('  Level reached: ' + valueText(value) + ' on a scale of 0 to ' + (n - 1));
        const spread = record[full + '~spread'];
        const nearest = Math.round(Number(value));
        criteria.forEach((level, c) => {
          let line = '    ' + c + ' - ' + valueText(level);
          const w = member(spread, String(c));
          if (w !== undefined && w !== null && w !== '') line += '  (' + Math.round(100 * Number(w)) + '% of the weight)';
          if (nearest === c) line += '  <- nearest level';
          lines.push(line);
        });
      } else {
        lines.push('  Answer: ' + valueText(value));
      }
      if (has(full + '-points')) lines.push('  Points: ' + valueText(record[full + '-points']));
      if (has(full + '-confidence')) lines.push('  How sure the model is: ' + valueText(record[full + '-confidence']));
    }
    if (has(id + '.total')) {
      lines.push('', 'Total: ' + valueText(record[id + '.total']) + ' points (' + valueText(record[id + '.percent']) + '% of the highest possible)');
    }
    return lines.join('\n');
  }

  systemText(lang: string): string {
    const sentence = 'The student\'s language is "' + lang + '". Answer in that language.';
    return this.systemPrompt ? this.systemPrompt + '\n\n' + sentence : sentence;
  }

  async generate(node: unknown, variables: unknown, lang: string, judge: unknown): Promise<string> {
    let prompt = Ai.resolve(Texts.localize(member(member(node, 'content'), 'prompt'), lang), variables);
    if (judge) prompt += '\n\n' + Ai.judgement(judge, variables);
    try {
      return await this.ask(this.systemText(lang), prompt, true);
    } catch (error) {
      if (error instanceof Unreachable) return new Texts(lang).get('aiUnavailable');
      throw error;
    }
  }

  async judge(nodeId: string): Promise<{ judged: boolean; vars: Vars }> {
    const text = await this.request('', JUDGE_TAG + nodeId);
    const parsed: unknown = JSON.parse(text);
    if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed)) throw new Error('not a judgement');
    const vars = member(parsed, 'vars');
    return {
      judged: !!member(parsed, 'judged'),
      vars: vars && typeof vars === 'object' && !Array.isArray(vars) ? (vars as Vars) : {},
    };
  }

  private async ask(system: string, prompt: string, allowFallback: boolean): Promise<string> {
    const single = system + AI_SEPARATOR + prompt;
    const sampler = findSampler();
    if (sampler) {
      const answer = await sampler(single);
      return nonEmpty(member(answer, 'text'));
    }
    try {
      return await this.request(system, prompt);
    } catch (requestError) {
      const c = claudeGlobal();
      if (c && typeof c.complete === 'function') return nonEmpty(await c.complete(single));
      if (allowFallback) throw new Unreachable(String(requestError));
      throw requestError;
    }
  }

  private async request(system: string, prompt: string): Promise<string> {
    const response = await fetch(AI_ENDPOINT, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({
        model: AI_MODEL,
        max_tokens: AI_MAX_TOKENS,
        system,
        messages: [{ role: 'user', content: prompt }],
      }),
    });
    let json: unknown = {};
    try {
      json = await response.json();
    } catch {
      json = {};
    }
    if (!response.ok) {
      const message = member(member(json, 'error'), 'message');
      throw new Error(typeof message === 'string' && message ? message : 'request failed (' + response.status + ')');
    }
    const content = member(json, 'content');
    const text = (Array.isArray(content) ? content : [])
      .filter((b) => member(b, 'type') === 'text')
      .map((b) => String(member(b, 'text') ?? ''))
      .join('\n');
    return nonEmpty(text);
  }
}

function nonEmpty(value: unknown): string {
  const text = typeof value === 'string' ? value.trim() : value === undefined || value === null ? '' : String(value).trim();
  if (!text) throw new Error('empty answer');
  return text;
}
