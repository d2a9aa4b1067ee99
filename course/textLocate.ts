// Syntax error locator: a strict JSON scan that finds the first offending position
// of a text, as a line and a column counted in UTF-16 code units.

export interface TextPosition {
  /** 1 + the number of line feeds before the position. */
  line: number;
  /** 1 + the number of code units between the last line feed (or the start) and the position. */
  column: number;
  /** The position itself, in code units from 0. */
  offset: number;
}

const QUOTE = 0x22;
const BACKSLASH = 0x5c;
const MINUS = 0x2d;
const DOT = 0x2e;
const ZERO = 0x30;
const NINE = 0x39;

function isWhite(c: number): boolean {
  return c === 0x20 || c === 0x09 || c === 0x0a || c === 0x0d;
}

function isDigit(c: number): boolean {
  return c >= ZERO && c <= NINE;
}

function isHex(c: number): boolean {
  return (c >= ZERO && c <= NINE) || (c >= 0x41 && c <= 0x46) || (c >= 0x61 && c <= 0x66);
}

/** Turns a code-unit offset into a line and column. */
export function positionAt(text: string, offset: number): TextPosition {
  let line = 1;
  let lineStart = 0;
  for (let i = text.indexOf('\n'); i >= 0 && i < offset; i = text.indexOf('\n', i + 1)) {
    line++;
    lineStart = i + 1;
  }
  return { line, column: 1 + offset - lineStart, offset };
}

/** Offset of the first syntax error of the text, or -1 when it is valid JSON. */
export function syntaxErrorOffset(text: string): number {
  const n = text.length;
  let i = 0;
  // What each open container expects next is implied by its kind; the stack holds kinds.
  const stack: number[] = []; // 0 = object, 1 = list

  const skipWhite = (): void => {
    while (i < n && isWhite(text.charCodeAt(i))) i++;
  };

  // Scans a string starting at its opening quote; returns the failure offset or -1.
  const scanString = (): number => {
    i++;
    for (;;) {
      if (i >= n) return n;
      const c = text.charCodeAt(i);
      if (c === QUOTE) {
        i++;
        return -1;
      }
      if (c < 0x20) return i;
      if (c === BACKSLASH) {
        const e = i + 1;
        if (e >= n) return n;
        const d = text.charCodeAt(e);
        if (d === 0x75) {
          if (
            e + 4 < n &&
            isHex(text.charCodeAt(e + 1)) &&
            isHex(text.charCodeAt(e + 2)) &&
            isHex(text.charCodeAt(e + 3)) &&
            isHex(text.charCodeAt(e + 4))
          ) {
            i = e + 5;
            continue;
          }
          return e;
        }
        // " \ / b f n r t
        if (d === QUOTE || d === BACKSLASH || d === 0x2f || d === 0x62 || d === 0x66 || d === 0x6e || d === 0x72 || d === 0x74) {
          i = e + 1;
          continue;
        }
        return e;
      }
      i++;
    }
  };

  // Scans a scalar or opens a container at i (white space already skipped).
  // Returns the failure offset, -1 for a complete scalar, -2 when a container was opened.
  const scanValue = (): number => {
    if (i >= n) return i;
    const c = text.charCodeAt(i);
    if (c === 0x7b) {
      stack.push(0);
      i++;
      return -2;
    }
    if (c === 0x5b) {
      stack.push(1);
      i++;
      return -2;
    }
    if (c === QUOTE) return scanString();
    if (c === 0x74) return literal('true');
    if (c === 0x66) return literal('false');
    if (c === 0x6e) return literal('null');
    if (c === MINUS || isDigit(c)) {
      const start = i;
      if (text.charCodeAt(i) === MINUS) i++;
      if (i < n && text.charCodeAt(i) === ZERO) i++;
      else if (i < n && isDigit(text.charCodeAt(i))) while (i < n && isDigit(text.charCodeAt(i))) i++;
      else return start;
      if (text.charCodeAt(i) === DOT && isDigit(text.charCodeAt(i + 1))) {
        i += 2;
        while (i < n && isDigit(text.charCodeAt(i))) i++;
      }
      const e = text.charCodeAt(i);
      if (e === 0x65 || e === 0x45) {
        let j = i + 1;
        const s = text.charCodeAt(j);
        if (s === 0x2b || s === MINUS) j++;
        if (isDigit(text.charCodeAt(j))) {
          i = j;
          while (i < n && isDigit(text.charCodeAt(i))) i++;
        }
      }
      return -1;
    }
    return i;
  };

  const literal = (word: string): number => {
    if (text.startsWith(word, i)) {
      i += word.length;
      return -1;
    }
    return i;
  };

  // Scans `"key" :` inside an object; returns the failure offset or -1.
  const scanKey = (): number => {
    skipWhite();
    if (i >= n || text.charCodeAt(i) !== QUOTE) return i;
    const f = scanString();
    if (f >= 0) return f;
    skipWhite();
    if (i >= n || text.charCodeAt(i) !== 0x3a) return i;
    i++;
    return -1;
  };

  skipWhite();
  let r = scanValue();
  if (r >= 0) return r;
  // Each round: a container was just opened (r === -2) or a value just ended (r === -1).
  for (;;) {
    if (r === -2) {
      skipWhite();
      const kind = stack[stack.length - 1];
      const close = kind === 0 ? 0x7d : 0x5d;
      if (i < n && text.charCodeAt(i) === close) {
        stack.pop();
        i++;
        r = -1;
        continue;
      }
      if (kind === 0) {
        const f = scanKey();
        if (f >= 0) return f;
      }
      skipWhite();
      r = scanValue();
      if (r >= 0) return r;
      continue;
    }
    // A value has ended.
    skipWhite();
    if (stack.length === 0) return i < n ? i : -1;
    if (i >= n) return n;
    const kind = stack[stack.length - 1];
    const c = text.charCodeAt(i);
    if (c === 0x2c) {
      i++;
      if (kind === 0) {
        const f = scanKey();
        if (f >= 0) return f;
      }
      skipWhite();
      r = scanValue();
      if (r >= 0) return r;
      continue;
    }
    if (c === (kind === 0 ? 0x7d : 0x5d)) {
      stack.pop();
      i++;
      r = -1;
      continue;
    }
    return i;
  }
}

/** Line and column of the first syntax error of the text, or null when it is valid JSON. */
export function locateSyntaxError(text: string): TextPosition | null {
  if (typeof text !== 'string') return null;
  const offset = syntaxErrorOffset(text);
  return offset < 0 ? null : positionAt(text, offset);
}
