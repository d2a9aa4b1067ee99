// The course schema's errors on the JSON view's text: the same generated validator
// and the same filtering and wording as the checker's schema pass, each error
// placed on the text it is about.
import {
  AJV_MESSAGES,
  fillTemplate,
  filterErrors,
  mapError,
  validatorErrors,
  type Problem,
  type ValidatorError,
} from '../../checker';
import { childPointer, locatePointers, type Located, type TextRange } from './textRanges';

export interface SchemaMark extends TextRange {
  /** The error as a problem of the schema pass (code, params, English message). */
  problem: Problem;
}

const OPEN_BRACE = 0x7b;
const OPEN_BRACKET = 0x5b;

/** The pointer an error is best shown at: the offending member or item where the error names one. */
export function errorPointer(e: ValidatorError): { pointer: string; onKey: boolean } {
  const p = e.params ?? {};
  if (e.keyword === 'additionalProperties' && typeof p.additionalProperty === 'string') {
    return { pointer: childPointer(e.instancePath, p.additionalProperty), onKey: true };
  }
  if (e.keyword === 'propertyNames' && typeof p.propertyName === 'string') {
    return { pointer: childPointer(e.instancePath, p.propertyName), onKey: true };
  }
  if (e.keyword === 'uniqueItems' && typeof p.j === 'number') {
    // The validator reports the later copy as i, the earlier as j; mark the later one.
    const later = typeof p.i === 'number' ? Math.max(p.i, p.j) : p.j;
    return { pointer: childPointer(e.instancePath, later), onKey: false };
  }
  return { pointer: e.instancePath, onKey: false };
}

/**
 * The text range of a located value for an error: a member's name when the error is
 * about the name, a scalar value whole, and for an object or a list the name it
 * stands under (or its opening bracket), so a missing field does not paint a whole node.
 */
export function markRange(text: string, at: Located, onKey: boolean): TextRange {
  if (onKey && at.key) return at.key;
  const c = text.charCodeAt(at.value.from);
  if (c === OPEN_BRACE || c === OPEN_BRACKET) {
    return at.key ?? { from: at.value.from, to: at.value.from + 1 };
  }
  return at.value;
}

/** Marks for errors of a value parsed from `text`. */
export function marksForErrors(text: string, errors: readonly ValidatorError[]): SchemaMark[] {
  const kept = filterErrors(errors);
  const places = kept.map(errorPointer);
  // The error's own place too, for when the offending member cannot be found.
  const wanted = new Set<string>();
  for (const place of places) wanted.add(place.pointer);
  for (const e of kept) wanted.add(e.instancePath);
  const located = locatePointers(text, wanted);
  const marks: SchemaMark[] = [];
  const seen = new Set<string>();
  kept.forEach((e, index) => {
    const place = places[index];
    let at = located.get(place.pointer);
    let onKey = place.onKey;
    if (!at) {
      at = located.get(e.instancePath);
      onKey = false;
    }
    if (!at) return;
    const range = markRange(text, at, onKey);
    const { name, params } = mapError(e);
    const message = fillTemplate(AJV_MESSAGES[name], params);
    const key = `${range.from}:${range.to}:${message}`;
    if (seen.has(key)) return;
    seen.add(key);
    marks.push({
      from: range.from,
      to: range.to,
      problem: { level: 'error', where: e.instancePath, message, code: 'ajv.' + name, params, source: 'schema' },
    });
  });
  return marks.sort((a, b) => a.from - b.from || a.to - b.to);
}

/** The schema marks of a text already parsed into `value`. */
export function schemaMarks(text: string, value: unknown): SchemaMark[] {
  return marksForErrors(text, validatorErrors(value));
}
