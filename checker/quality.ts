// Authoring-quality checks: warnings about courses that work but are likely to
// teach or judge badly. Each is called at its fixed point of the run.

import { isObject, JUDGEMENT_TYPES } from '../course/model';
import { hasPlaceholder, placeholderKeys } from '../course/placeholders';
import { byCodeUnits, renderNumber } from './notation';
import { isBlank, type Run } from './run';

/** A system prompt that never mentions the student's language. */
export function systemPromptLanguage(run: Run, prompt: string): void {
  if (!isBlank(prompt) && !prompt.toLowerCase().includes('language')) {
    run.out.warn('info.system-prompt', 'system-prompt-language');
  }
}

/** The white space that separates words: the Unicode White_Space characters. */
const SPACE = new Set([
  0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x20, 0x85, 0xa0, 0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006,
  0x2007, 0x2008, 0x2009, 0x200a, 0x2028, 0x2029, 0x202f, 0x205f, 0x3000,
]);

/** The words of a text (runs between white space), counted up to `limit` at most. */
export function countWords(text: string, limit = Infinity): number {
  let count = 0;
  let inWord = false;
  for (let i = 0; i < text.length && count < limit; i++) {
    const space = SPACE.has(text.charCodeAt(i));
    if (!space && !inWord) count++;
    inWord = !space;
  }
  return count;
}

/** The first language version of a teaching item with fewer than 40 words. */
export function contentShort(run: Run, id: string, item: unknown): void {
  if (!Array.isArray(item)) return;
  for (const entry of item) {
    if (!isObject(entry)) continue;
    const count = countWords(typeof entry.text === 'string' ? entry.text : '', 40);
    if (count < 40) {
      run.out.warn(`node ${id}`, 'content-short', { count });
      return;
    }
  }
}

/** The texts of a prompt's entries that are objects (the empty text when one has none). */
export function promptTexts(prompt: unknown): string[] {
  if (!Array.isArray(prompt)) return [];
  const texts: string[] = [];
  for (const entry of prompt) {
    if (isObject(entry)) texts.push(typeof entry.text === 'string' ? entry.text : '');
  }
  return texts;
}

/** A dynamic prompt without any placeholder personalises nothing. */
export function dynamicStatic(run: Run, id: string, prompt: unknown): void {
  const texts = promptTexts(prompt);
  if (texts.length > 0 && !texts.some(hasPlaceholder)) run.out.warn(`node ${id}`, 'dynamic-static');
}

const JUDGING_WORDS =
  /\b(grade|grades|graded|grading|score|scores|scored|scoring|judge|judges|judged|judging|evaluate|evaluates|evaluated|evaluating|rate|rates|rated|rating|assess|assesses|assessed|assessing)\b/i;

/** A feedback prompt that says it judges again. */
export function fromJudging(run: Run, id: string, judge: string, prompt: unknown): void {
  for (const text of promptTexts(prompt)) {
    const m = JUDGING_WORDS.exec(text);
    if (m) {
      run.out.warn(`node ${id}`, 'from-judging', { judge, word: m[0] });
      return;
    }
  }
}

/** A single text-area form without instructions: a writing task with no assignment. */
export function formAssignment(run: Run, id: string, content: Record<string, unknown>, items: unknown[]): void {
  if (items.length !== 1) return;
  const field = items[0];
  if (isObject(field) && field.type === 'text-area' && !Object.prototype.hasOwnProperty.call(content, 'instructions')) {
    run.out.warn(`node ${id}.content`, 'form-assignment');
  }
}

/** Where the correct answer sits across a list of quiz questions. */
export function spread(run: Run, slots: readonly number[], where: string, scope: string): void {
  if (slots.length < 3) return;
  const counts = new Map<number, number>();
  for (const s of slots) counts.set(s, (counts.get(s) ?? 0) + 1);
  let best = slots[0];
  for (const s of slots) if ((counts.get(s) as number) > (counts.get(best) as number)) best = s;
  const hits = counts.get(best) as number;
  const letter = best < 26 ? String.fromCharCode(65 + best) : String(best + 1);
  if (hits === slots.length) run.out.warn(where, 'spread-all', { letter, scope });
  else if (hits / slots.length > 0.6) run.out.warn(where, 'spread-most', { letter, hits, total: slots.length, scope });
}

/** Points that fall as the levels rise. */
export function pointsOrder(run: Run, where: string, points: readonly number[]): void {
  for (let i = 1; i < points.length; i++) {
    if (points[i] < points[i - 1]) {
      run.out.warn(`${where}.points`, 'points-order', { points: points.map(renderNumber).join(', ') });
      return;
    }
  }
}

/** A judgement state whose texts read nothing from the progress record. */
export function stateNoStorage(run: Run, id: string, texts: readonly string[]): void {
  if (!texts.some(hasPlaceholder)) run.out.warn(`node ${id}`, 'state-no-storage');
}

/** Judgement states that read a mark another node already gave. */
export function stateReadsMark(run: Run): void {
  const isMark = (key: string, producer: string): boolean => {
    const r = run.nodes.get(producer);
    if (!r) return false;
    return JUDGEMENT_TYPES.has(r.type) || (r.type === 'quiz' && key.endsWith('.percent'));
  };
  for (const r of run.registered()) {
    if (!JUDGEMENT_TYPES.has(r.type)) continue;
    const content = r.node.content;
    const state = isObject(content) ? content.state : undefined;
    if (!isObject(state)) continue;
    for (const [name, value] of Object.entries(state)) {
      const text =
        typeof value === 'string'
          ? value
          : Array.isArray(value)
            ? value.filter((e): e is string => typeof e === 'string').join(' ')
            : '';
      for (const key of placeholderKeys(text)) {
        const producer = run.keyMap.get(key);
        if (producer !== undefined && producer !== r.id && isMark(key, producer)) {
          run.out.warn(`node ${r.id}`, 'state-reads-mark', { name, key });
        }
      }
    }
  }
}

/** A score level compared against a number above its top level. */
export function keyLevels(run: Run, key: string, value: unknown, where: string, edge: number): void {
  const dot = key.indexOf('.');
  const owner = key.slice(0, dot);
  const r = run.nodes.get(owner);
  if (!r || r.type !== 'score') return;
  const levels = r.scoreLevels.get(key.slice(dot + 1));
  if (levels === undefined || levels === 0) return;
  if (typeof value === 'number' && value > levels - 1) {
    run.out.warn(where, 'key-levels', { key, top: levels - 1, value: renderNumber(value), owner }, edge);
  }
}

/** One warning per language that some texts lack, last of the run. */
export function translations(run: Run): void {
  for (const lang of [...run.gaps.keys()].sort(byCodeUnits)) {
    const wheres = run.gaps.get(lang) as string[];
    const count = wheres.length;
    const sample = wheres.slice(0, 3).join(', ');
    if (count <= 3) run.out.warn('translations', 'translations', { count, lang, sample });
    else run.out.warn('translations', 'translations-more', { count, lang, sample, more: count - 3 });
  }
}
