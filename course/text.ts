// Course text form: strict parsing of a course file, detection of its file style,
// and the serialiser that writes a course back in that style.

import { locateSyntaxError, type TextPosition } from './textLocate';

/** How a course file looks; kept with an open document and used for every later write. */
export interface FileStyle {
  /** Unit of indentation: one or more spaces or tabs. */
  indent: string;
  /** Whether the text ends with a line feed. */
  trailingNewline: boolean;
  /** Whether every character outside ASCII is written as a `\u` escape. */
  ascii: boolean;
}

/** The style of a new course or of any document that was not read from a file. */
export const DEFAULT_FILE_STYLE: Readonly<FileStyle> = Object.freeze({
  indent: '  ',
  trailingNewline: true,
  ascii: false,
});

/** A course as read: the JSON object tree, key order and unknown fields kept. */
export type CourseValue = Record<string, unknown>;

export type ParseFailure =
  | {
      ok: false;
      kind: 'notJson';
      /** Where the first syntax error is, when the locator finds one. */
      position: TextPosition | null;
      /** Catalogue key of the message, then of the position line when there is one. */
      messageKey: 'file.notJson';
      positionKey: 'json.at' | null;
      params: { line?: number; column?: number };
      /** The English message, position line included. */
      message: string;
    }
  | {
      ok: false;
      kind: 'notCourse';
      messageKey: 'file.notCourse';
      message: string;
    };

export type ParseResult = { ok: true; course: CourseValue; style: FileStyle } | ParseFailure;

export const NOT_JSON_MESSAGE = 'The file is not valid JSON.';
export const NOT_COURSE_MESSAGE = "The file has no 'nodes': it is not an Mirelto Graph course.";

/** English text of the position line that follows the not-JSON message. */
export function syntaxErrorAtText(position: TextPosition): string {
  return `syntax error at line ${position.line}, column ${position.column}`;
}

/**
 * Reads course text. Strict JSON only (no comments, trailing commas or byte order mark);
 * the value must be an object with a `nodes` member, of any type. Never throws.
 */
export function parseCourseText(text: string): ParseResult {
  if (typeof text !== 'string') {
    return notJson(null);
  }
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return notJson(locateSyntaxError(text));
  }
  if (!isCourseObject(value)) {
    return {
      ok: false,
      kind: 'notCourse',
      messageKey: 'file.notCourse',
      message: NOT_COURSE_MESSAGE,
    };
  }
  return { ok: true, course: value, style: detectFileStyle(text) };
}

function notJson(position: TextPosition | null): ParseFailure {
  return {
    ok: false,
    kind: 'notJson',
    position,
    messageKey: 'file.notJson',
    positionKey: position ? 'json.at' : null,
    params: position ? { line: position.line, column: position.column } : {},
    message: position ? `${NOT_JSON_MESSAGE}\n${syntaxErrorAtText(position)}` : NOT_JSON_MESSAGE,
  };
}

function isCourseObject(value: unknown): value is CourseValue {
  return (
    typeof value === 'object' &&
    value !== null &&
    !Array.isArray(value) &&
    Object.prototype.hasOwnProperty.call(value, 'nodes')
  );
}

const INDENT_AT_START = /^\{\r?\n([ \t]+)"/;
const NON_ASCII = /[^\x00-\x7f]/;
const HEX4 = /^[0-9a-fA-F]{4}$/;

/** Detects the indent unit, the final line feed and the ASCII-escape habit of a text. */
export function detectFileStyle(text: string): FileStyle {
  if (typeof text !== 'string') return { ...DEFAULT_FILE_STYLE };
  const m = INDENT_AT_START.exec(text);
  return {
    indent: m ? m[1] : '  ',
    trailingNewline: text.endsWith('\n'),
    ascii: !hasRawNonAscii(text) && hasNonAsciiEscape(text),
  };
}

/** True when the text holds a `\u` escape of a code unit of 0x80 or more. */
function hasNonAsciiEscape(text: string): boolean {
  let from = 0;
  for (;;) {
    const at = text.indexOf('\\u', from);
    if (at < 0) return false;
    from = at + 2;
    // The backslash starts an escape only when an even number of backslashes precede it.
    let run = 0;
    for (let i = at - 1; i >= 0 && text.charCodeAt(i) === 0x5c; i--) run++;
    if (run % 2 === 1) continue;
    const hex = text.slice(at + 2, at + 6);
    if (HEX4.test(hex) && parseInt(hex, 16) >= 0x80) return true;
  }
}

const PROBE_UNITS = 1 << 16;
let probe: { encoder: TextEncoder; bytes: Uint8Array } | undefined;

/**
 * True when the text holds a character above U+007F. Encoding to UTF-8 keeps one byte
 * per character only for ASCII, and the encoder runs far faster than a scan in script.
 */
export function hasRawNonAscii(text: string): boolean {
  if (typeof TextEncoder !== 'function') return NON_ASCII.test(text);
  probe ??= { encoder: new TextEncoder(), bytes: new Uint8Array(PROBE_UNITS) };
  for (let i = 0; i < text.length; i += PROBE_UNITS) {
    const part = text.slice(i, i + PROBE_UNITS);
    const r = probe.encoder.encodeInto(part, probe.bytes);
    if (r.read !== part.length || r.written !== part.length) return true;
  }
  return false;
}

const INDENT_UNIT = /^[ \t]+$/;
const ESCAPED_UNIT = /[\u007f-\uffff]/g;
const HEX_DIGITS = Array.from('0123456789abcdef', (c) => c.charCodeAt(0));

/**
 * Replaces every UTF-16 code unit from U+007F up with `\u` and four lowercase hex digits.
 * Written byte by byte into a buffer: a callback per character costs several times more
 * on texts with many accented letters.
 */
export function escapeNonAscii(text: string): string {
  ESCAPED_UNIT.lastIndex = 0;
  const first = ESCAPED_UNIT.exec(text);
  if (!first) return text;
  if (typeof TextDecoder !== 'function' || typeof TextEncoder !== 'function') {
    return text.replace(ESCAPED_UNIT, (ch) => '\\u' + ch.charCodeAt(0).toString(16).padStart(4, '0'));
  }
  const n = text.length;
  let out = new Uint8Array(n + (n >> 3) + 16);
  // Everything before the first unit to escape is ASCII: copy it in one go.
  let o = new TextEncoder().encodeInto(text.slice(0, first.index), out).written;
  for (let i = first.index; i < n; i++) {
    const c = text.charCodeAt(i);
    if (c < 0x7f) {
      out[o++] = c;
      continue;
    }
    if (o + 6 + (n - i) > out.length) {
      const bigger = new Uint8Array(Math.max(out.length * 2, o + 6 + (n - i)));
      bigger.set(out.subarray(0, o));
      out = bigger;
    }
    out[o] = 0x5c;
    out[o + 1] = 0x75;
    out[o + 2] = HEX_DIGITS[c >> 12];
    out[o + 3] = HEX_DIGITS[(c >> 8) & 15];
    out[o + 4] = HEX_DIGITS[(c >> 4) & 15];
    out[o + 5] = HEX_DIGITS[c & 15];
    o += 6;
  }
  return new TextDecoder().decode(out.subarray(0, o));
}

/**
 * Writes a JSON value (a course) as text in the given style: one member per line,
 * LF line ends, shortest round-trip numbers, non-finite numbers as null, -0 as 0.
 * Never throws: a value that cannot be written (a cycle, a bigint) gives `null` in its place.
 */
export function serializeCourse(value: unknown, style: Partial<FileStyle> = DEFAULT_FILE_STYLE): string {
  const indent =
    typeof style?.indent === 'string' && INDENT_UNIT.test(style.indent) ? style.indent : DEFAULT_FILE_STYLE.indent;
  let text = writeJson(value, indent);
  if (style?.ascii === true) text = escapeNonAscii(text);
  if (style?.trailingNewline ?? DEFAULT_FILE_STYLE.trailingNewline) text += '\n';
  return text;
}

function writeJson(value: unknown, indent: string): string {
  // The built-in writer produces exactly this layout and these escapes (lowercase \u
  // escapes for control characters and lone surrogates, everything else raw, numbers
  // in the shortest round-trip form). Its indent is capped at ten characters; a longer
  // unit is written as tabs first and widened after, since every raw tab in its output
  // is indentation (tabs inside strings are escaped).
  try {
    if (indent.length <= 10) return JSON.stringify(value, null, indent) ?? 'null';
    return (JSON.stringify(value, null, '\t') ?? 'null').replaceAll('\t', indent);
  } catch {
    // A cycle or a bigint: the tolerant writer puts null in its place.
    return writeIndented(value, indent);
  }
}

/**
 * The same layout written by hand, without recursion so that any depth that parsed can be
 * written back: used for values the built-in writer refuses (a cycle, a bigint, nesting
 * deeper than its stack). A cycle or a bigint gives `null` in its place.
 */
export function writeIndented(value: unknown, indent: string): string {
  type Frame = { value: object; keys: string[] | null; length: number; index: number; depth: number };
  const out: string[] = [];
  const stack: Frame[] = [];
  const open = new Set<object>();
  const pads: string[] = [];
  const pad = (depth: number): string => (pads[depth] ??= '\n' + indent.repeat(depth));

  const skipped = (v: unknown) => v === undefined || typeof v === 'function' || typeof v === 'symbol';

  // Writes a scalar, or opens a container and returns true.
  const visit = (v: unknown, depth: number): boolean => {
    if (v !== null && typeof v === 'object' && typeof (v as { toJSON?: unknown }).toJSON === 'function') {
      try {
        v = (v as { toJSON: (key: string) => unknown }).toJSON('');
      } catch {
        v = null;
      }
    }
    switch (typeof v) {
      case 'string':
        out.push(JSON.stringify(v));
        return false;
      case 'number':
        out.push(Number.isFinite(v) ? String(v) : 'null');
        return false;
      case 'boolean':
        out.push(v ? 'true' : 'false');
        return false;
      case 'object':
        break;
      default:
        out.push('null');
        return false;
    }
    if (v === null || open.has(v)) {
      out.push('null');
      return false;
    }
    const isList = Array.isArray(v);
    const keys = isList ? null : Object.keys(v).filter((k) => !skipped((v as Record<string, unknown>)[k]));
    const length = isList ? (v as unknown[]).length : keys!.length;
    if (length === 0) {
      out.push(isList ? '[]' : '{}');
      return false;
    }
    out.push(isList ? '[' : '{');
    open.add(v);
    stack.push({ value: v, keys, length, index: 0, depth });
    return true;
  };

  visit(value, 0);
  while (stack.length > 0) {
    const f = stack[stack.length - 1];
    if (f.index === f.length) {
      out.push(pad(f.depth), f.keys ? '}' : ']');
      open.delete(f.value);
      stack.pop();
      continue;
    }
    if (f.index > 0) out.push(',');
    out.push(pad(f.depth + 1));
    let item: unknown;
    if (f.keys) {
      const key = f.keys[f.index];
      out.push(JSON.stringify(key), ': ');
      item = (f.value as Record<string, unknown>)[key];
    } else {
      item = (f.value as unknown[])[f.index];
      if (skipped(item)) item = null;
    }
    f.index++;
    visit(item, f.depth + 1);
  }
  return out.join('');
}
