// Progress-key completion in prompts: what the text before the caret asks for,
// which keys match, and the text after choosing one.
import type { KeyEntry } from '../../course/progress';

export const MAX_SUGGESTIONS = 12;

const PARTIAL = /^[a-z0-9.-]*$/i;
const isStorageStart = (word: string): boolean => 'storage:'.startsWith(word.toLowerCase());

export interface CompletionQuery {
  /** Where the "{{" starts. */
  from: number;
  /** The partial key typed so far. */
  partial: string;
}

/**
 * The query of the text before the caret, or null when no completion is asked for:
 * "{{", spaces, any beginning of "STORAGE:" and spaces, then a partial key. A word
 * that is only a beginning of "STORAGE" counts as that ("{{sto" lists every key);
 * anything else is the partial key ("{{s1" looks for keys containing s1).
 */
export function completionQuery(textBeforeCaret: string): CompletionQuery | null {
  const at = textBeforeCaret.lastIndexOf('{{');
  if (at < 0) return null;
  const rest = textBeforeCaret.slice(at + 2).replace(/^\s+/, '');
  const full = /^storage:\s*/i.exec(rest);
  if (full) {
    const partial = rest.slice(full[0].length);
    return PARTIAL.test(partial) ? { from: at, partial } : null;
  }
  if (PARTIAL.test(rest)) return { from: at, partial: rest !== '' && isStorageStart(rest) ? '' : rest };
  const word = /^([a-z:]+)\s+$/i.exec(rest);
  if (word && isStorageStart(word[1])) return { from: at, partial: '' };
  return null;
}

/** The keys containing the partial key (without regard to case), at most twelve. */
export function matchKeys(keys: readonly KeyEntry[], partial: string): KeyEntry[] {
  const p = partial.toLowerCase();
  const out: KeyEntry[] = [];
  for (const k of keys) {
    if (k.key.toLowerCase().includes(p)) out.push(k);
    if (out.length === MAX_SUGGESTIONS) break;
  }
  return out;
}

/** The text with the query replaced by the full placeholder, and the caret after it. */
export function applyCompletion(text: string, caret: number, from: number, key: string): { text: string; caret: number } {
  const inserted = `{{STORAGE: ${key}}}`;
  return { text: text.slice(0, from) + inserted + text.slice(caret), caret: from + inserted.length };
}

/** The text with a placeholder inserted at the caret (at the end without one). */
export function insertPlaceholder(text: string, caret: number | null, key: string): { text: string; caret: number } {
  const at = caret === null || caret < 0 || caret > text.length ? text.length : caret;
  const inserted = `{{STORAGE: ${key}}}`;
  return { text: text.slice(0, at) + inserted + text.slice(at), caret: at + inserted.length };
}
