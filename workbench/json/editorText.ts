// What the JSON view's text says: a course object to apply, or why it cannot be
// applied (a syntax error with its place, or a value that is not an object).
import { locateSyntaxError } from '../../course/textLocate';

export type TextReading =
  | { ok: true; course: Record<string, unknown> }
  | { ok: false; reason: 'syntax'; line: number; column: number; offset: number }
  | { ok: false; reason: 'parser'; message: string }
  | { ok: false; reason: 'notObject' };

// The last text read and its reading: the apply step and the lint read the same
// text after the same pause, and a 2 MB parse is worth doing once.
let lastText: string | null = null;
let lastReading: TextReading | null = null;

/** Records a text known to read as this course (it was written from it), sparing a parse. */
export function primeReading(text: string, course: unknown): void {
  // Only an object reads as a course to apply; anything else is read from its text.
  if (course === null || typeof course !== 'object' || Array.isArray(course)) return;
  lastText = text;
  lastReading = { ok: true, course: course as Record<string, unknown> };
}

export function readEditorText(text: string): TextReading {
  if (text === lastText && lastReading) return lastReading;
  let reading: TextReading;
  try {
    const value: unknown = JSON.parse(text);
    reading =
      value !== null && typeof value === 'object' && !Array.isArray(value)
        ? { ok: true, course: value as Record<string, unknown> }
        : { ok: false, reason: 'notObject' };
  } catch (error) {
    const at = locateSyntaxError(text);
    reading = at
      ? { ok: false, reason: 'syntax', line: at.line, column: at.column, offset: at.offset }
      : { ok: false, reason: 'parser', message: error instanceof Error ? error.message : String(error) };
  }
  lastText = text;
  lastReading = reading;
  return reading;
}

type Translate = (key: string, params?: Record<string, string | number>) => string;

/** The notice above the editor for a text that cannot be applied. */
export function noticeText(reading: Exclude<TextReading, { ok: true }>, t: Translate): string {
  const reason =
    reading.reason === 'syntax'
      ? t('json.at', { line: reading.line, column: reading.column })
      : reading.reason === 'notObject'
        ? t('json.notObject')
        : reading.message;
  return `${t('json.invalid')}: ${reason}`;
}
