// `{{STORAGE: key}}` placeholders: finding them and resolving them against a progress record,
// in prompts and in the state of a judgement.

import { isObject } from './model';
import { textForm, type ProgressRecord } from './conditions';

/** `{{`, optional space, `STORAGE:`, optional space, the key (shortest run without `}`), optional space, `}}`. */
export const PLACEHOLDER_PATTERN = String.raw`\{\{\s*STORAGE:\s*([^}]+?)\s*\}\}`;

/** A fresh global matcher for placeholders (group 1 is the untrimmed key). */
export function placeholderRegExp(): RegExp {
  return new RegExp(PLACEHOLDER_PATTERN, 'g');
}

/** The keys of the placeholders in a text, trimmed, left to right. */
export function placeholderKeys(text: unknown): string[] {
  if (typeof text !== 'string') return [];
  const keys: string[] = [];
  for (const m of text.matchAll(placeholderRegExp())) keys.push(m[1].trim());
  return keys;
}

/** Whether a text holds at least one placeholder. */
export function hasPlaceholder(text: unknown): boolean {
  return typeof text === 'string' && placeholderRegExp().test(text);
}

/**
 * The text a stored value gives inside a placeholder: absent or null is empty,
 * a list its elements' text forms joined by ", ", anything else its text form.
 */
export function storageText(value: unknown): string {
  if (value === undefined || value === null) return '';
  if (Array.isArray(value)) return value.map(textForm).join(', ');
  return textForm(value);
}

function lookup(record: ProgressRecord, key: string): unknown {
  return isObject(record) && Object.prototype.hasOwnProperty.call(record, key) ? record[key] : undefined;
}

/** Replace each placeholder of a text by the value of its key; everything else stays as written. */
export function resolvePlaceholders(text: unknown, record: ProgressRecord): string {
  if (typeof text !== 'string') return '';
  return text.replace(placeholderRegExp(), (_all, key: string) => storageText(lookup(record, key.trim())));
}

/**
 * A judgement state with its placeholders resolved: each text value resolved,
 * each list resolved element by element (staying a list); other values kept.
 */
export function resolveState(state: unknown, record: ProgressRecord): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  if (!isObject(state)) return out;
  for (const [name, value] of Object.entries(state)) {
    const resolved =
      typeof value === 'string'
        ? resolvePlaceholders(value, record)
        : Array.isArray(value)
          ? value.map((e) => (typeof e === 'string' ? resolvePlaceholders(e, record) : e))
          : value;
    // defineProperty keeps a field named `__proto__` an ordinary field.
    Object.defineProperty(out, name, { value: resolved, enumerable: true, writable: true, configurable: true });
  }
  return out;
}
