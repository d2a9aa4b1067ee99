// Where JSON pointers sit in a JSON text: the value's range and, for a member of
// an object, the range of its name. One pass that descends only along the
// pointers asked for, so a 2 MB text with a few errors costs one scan.

export interface TextRange {
  from: number;
  to: number;
}

export interface Located {
  /** The value, from its first to past its last character. */
  value: TextRange;
  /** The member's name with its quotes, when the value is a member of an object. */
  key?: TextRange;
}

interface Trie {
  pointer?: string;
  children: Map<string, Trie>;
}

const QUOTE = 0x22;
const BACKSLASH = 0x5c;
const OPEN_BRACE = 0x7b;
const CLOSE_BRACE = 0x7d;
const OPEN_BRACKET = 0x5b;
const CLOSE_BRACKET = 0x5d;
const COMMA = 0x2c;
const COLON = 0x3a;

/** The segments of a JSON pointer ("" is the whole text). */
export function pointerSegments(pointer: string): string[] {
  if (pointer === '') return [];
  return pointer
    .slice(1)
    .split('/')
    .map((s) => s.replace(/~1/g, '/').replace(/~0/g, '~'));
}

/** A pointer one segment deeper. */
export function childPointer(pointer: string, segment: string | number): string {
  return `${pointer}/${String(segment).replace(/~/g, '~0').replace(/\//g, '~1')}`;
}

function buildTrie(pointers: Iterable<string>): Trie {
  const root: Trie = { children: new Map() };
  for (const pointer of pointers) {
    let node = root;
    for (const segment of pointerSegments(pointer)) {
      let next = node.children.get(segment);
      if (!next) {
        next = { children: new Map() };
        node.children.set(segment, next);
      }
      node = next;
    }
    node.pointer = pointer;
  }
  return root;
}

function isWhite(c: number): boolean {
  return c === 0x20 || c === 0x0a || c === 0x0d || c === 0x09;
}

/**
 * The ranges of the given pointers in a JSON text. Pointers that the text does not
 * hold are absent from the result. Never throws; on text that is not JSON it finds
 * what it can up to the first fault.
 */
export function locatePointers(text: string, pointers: Iterable<string>): Map<string, Located> {
  const found = new Map<string, Located>();
  const trie = buildTrie(pointers);
  const n = text.length;
  let i = 0;

  const skipWhite = (): void => {
    while (i < n && isWhite(text.charCodeAt(i))) i++;
  };

  // At an opening quote: moves past the closing one. Jumps from quote to quote
  // (most of a course's text is inside strings); a quote after an odd run of
  // backslashes is escaped.
  const skipString = (): void => {
    let from = i + 1;
    for (;;) {
      const q = text.indexOf('"', from);
      if (q < 0) {
        i = n;
        return;
      }
      let k = q - 1;
      while (k >= from && text.charCodeAt(k) === BACKSLASH) k--;
      if ((q - 1 - k) % 2 === 0) {
        i = q + 1;
        return;
      }
      from = q + 1;
    }
  };

  // Any value, without looking inside: brackets counted, strings skipped whole.
  const skipValue = (): void => {
    const c = text.charCodeAt(i);
    if (c === QUOTE) {
      skipString();
      return;
    }
    if (c === OPEN_BRACE || c === OPEN_BRACKET) {
      let depth = 0;
      while (i < n) {
        const d = text.charCodeAt(i);
        if (d === QUOTE) {
          skipString();
          continue;
        }
        if (d === OPEN_BRACE || d === OPEN_BRACKET) depth++;
        else if (d === CLOSE_BRACE || d === CLOSE_BRACKET) {
          depth--;
          if (depth === 0) {
            i++;
            return;
          }
        }
        i++;
      }
      return;
    }
    // A literal or a number: up to the next delimiter.
    while (i < n) {
      const d = text.charCodeAt(i);
      if (d === COMMA || d === CLOSE_BRACE || d === CLOSE_BRACKET || isWhite(d)) return;
      i++;
    }
  };

  const memberName = (from: number, to: number): string => {
    const raw = text.slice(from + 1, to - 1);
    if (raw.indexOf('\\') < 0) return raw;
    try {
      return JSON.parse(text.slice(from, to)) as string;
    } catch {
      return raw;
    }
  };

  const value = (node: Trie | undefined, key: TextRange | undefined): void => {
    skipWhite();
    if (i >= n) return;
    const from = i;
    const c = text.charCodeAt(i);
    if (!node || node.children.size === 0 || (c !== OPEN_BRACE && c !== OPEN_BRACKET)) {
      skipValue();
    } else if (c === OPEN_BRACE) {
      i++;
      for (;;) {
        skipWhite();
        if (i >= n) break;
        if (text.charCodeAt(i) === CLOSE_BRACE) {
          i++;
          break;
        }
        if (text.charCodeAt(i) !== QUOTE) break;
        const keyFrom = i;
        skipString();
        const keyTo = i;
        skipWhite();
        if (text.charCodeAt(i) !== COLON) break;
        i++;
        const child = node.children.get(memberName(keyFrom, keyTo));
        const before = i;
        value(child, { from: keyFrom, to: keyTo });
        if (i === before) break;
        skipWhite();
        if (text.charCodeAt(i) === COMMA) i++;
      }
    } else {
      i++;
      for (let index = 0; ; index++) {
        skipWhite();
        if (i >= n) break;
        if (text.charCodeAt(i) === CLOSE_BRACKET) {
          i++;
          break;
        }
        const before = i;
        value(node.children.get(String(index)), undefined);
        if (i === before) break;
        skipWhite();
        if (text.charCodeAt(i) === COMMA) i++;
      }
    }
    if (node?.pointer !== undefined) {
      found.set(node.pointer, key ? { value: { from, to: i }, key } : { value: { from, to: i } });
    }
  };

  value(trie, undefined);
  return found;
}
