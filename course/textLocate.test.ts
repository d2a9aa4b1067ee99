// Syntax error locator: the first offending position of a text, by line and column
// in UTF-16 code units, and agreement with JSON.parse on which texts are JSON.

import fc from 'fast-check';
import { locateSyntaxError, positionAt } from './textLocate';

describe('locateSyntaxError', () => {
  it.each<[string, string, number, number]>([
    ['an empty text', '', 1, 1],
    ['white space only', ' \n ', 2, 2],
    ['a byte order mark', '\uFEFF{}', 1, 1],
    ['a trailing comma in an object', '{"a": 1,}', 1, 9],
    ['a trailing comma in a list', '[1, 2,]', 1, 7],
    ['a member without its colon', '{"a"  1}', 1, 7],
    ['a key that is not a string', '{a: 1}', 1, 2],
    ['a list never closed', '[1, [2]', 1, 8],
    ['an object never closed', '{"a": 1', 1, 8],
    ['a string never closed', '"abc', 1, 5],
    ['a leading zero', '[01]', 1, 3],
    ['a leading zero at the top', '-01', 1, 3],
    ['a bare minus', '[-]', 1, 2],
    ['a fraction without digits', '1.', 1, 2],
    ['an exponent without digits', '[1e]', 1, 3],
    ['a plus sign', '+1', 1, 1],
    ['a literal in capitals', 'True', 1, 1],
    ['a cut literal', '[nul]', 1, 2],
    ['a literal followed by a letter', 'truex', 1, 5],
    ['a raw tab in a string', '"a\tb"', 1, 3],
    ['a raw line feed in a string', '{"a": "x\ny"}', 1, 9],
    ['a bad escape', '"a\\x"', 1, 4],
    ['a short unicode escape', '"\\u12g4"', 1, 3],
    ['a backslash at the end', '"\\', 1, 3],
    ['a second top-level value', '{} {}', 1, 4],
    ['a comment', '{\n  "a": 1 // c\n}', 2, 10],
    ['a missing comma', '[1 2]', 1, 4],
    ['a colon in a list', '[1: 2]', 1, 3],
    ['a wrong closing bracket', '{"a": [1}', 1, 9],
    ['single quotes', "{'a': 1}", 1, 2],
    ['a NaN', '[NaN]', 1, 2],
    ['the third line after CR LF', '{\r\n"a": 1,\r\n}', 3, 1],
    ['a surrogate pair counted as two units', '["😀", x]', 1, 8],
    ['a position on a later line', '{\n  "a": [\n    1,\n    ]\n}', 4, 5],
  ])('finds %s', (_name, text, line, column) => {
    expect(locateSyntaxError(text)).toMatchObject({ line, column });
  });

  it.each(['{}', '[]', ' {"a" : [ 1 , -0.5e+3 , "\\u00e9\\n" , true , false , null ] } \r\n', '0', '"x"', '-0', '1E5', '[[[[]]]]'])(
    'finds nothing in %j',
    (text) => {
      expect(locateSyntaxError(text)).toBeNull();
    },
  );

  it('survives deep nesting without recursion', () => {
    expect(locateSyntaxError('['.repeat(200000) + ']'.repeat(200000))).toBeNull();
    expect(locateSyntaxError('['.repeat(200000))).toMatchObject({ line: 1, column: 200001 });
  });

  it('counts lines by line feeds only and columns from the last one', () => {
    expect(positionAt('ab\ncd\r\nef', 8)).toEqual({ line: 3, column: 2, offset: 8 });
    expect(positionAt('abc', 0)).toEqual({ line: 1, column: 1, offset: 0 });
  });
});

// Texts near JSON: valid documents, then cut, spliced or sprinkled with stray characters.
const nearJson = fc.oneof(
  fc.jsonValue().map((v) => JSON.stringify(v, null, 1)),
  fc.tuple(fc.jsonValue(), fc.nat(), fc.nat({ max: 4 })).map(([v, at, n]) => {
    const t = JSON.stringify(v);
    const i = at % (t.length + 1);
    return t.slice(0, i) + t.slice(i + n);
  }),
  fc.tuple(fc.jsonValue(), fc.nat(), fc.constantFrom(',', ':', '"', '\\', '{', '}', '[', ']', '0', '-', '.', 'e', ' ', '\n', '\t', '\u0001', '/', 'u', 'x', '\uFEFF', '1')).map(
    ([v, at, ch]) => {
      const t = JSON.stringify(v);
      const i = at % (t.length + 1);
      return t.slice(0, i) + ch + t.slice(i);
    },
  ),
  fc.string({ unit: fc.constantFrom('{', '}', '[', ']', '"', ':', ',', '0', '1', '-', '.', 'e', 't', 'r', 'u', 'n', 'l', '\\', ' ', '\n') }),
);

describe('locator properties', () => {
  it('finds an error exactly when JSON.parse fails', () => {
    fc.assert(
      fc.property(nearJson, (text) => {
        let valid = true;
        try {
          JSON.parse(text);
        } catch {
          valid = false;
        }
        const pos = locateSyntaxError(text);
        expect(pos === null).toBe(valid);
        if (pos) {
          expect(pos.offset).toBeGreaterThanOrEqual(0);
          expect(pos.offset).toBeLessThanOrEqual(text.length);
        }
      }),
      { numRuns: 2000 },
    );
  });

  it('finds a valid document cut after a bracket, comma, colon or quote at the cut', () => {
    // Up to such a cut the text could still go on, so the only fault is its end. (A cut
    // inside a literal or number fails earlier, at the literal or at the cut-off part.)
    fc.assert(
      fc.property(fc.jsonValue(), fc.nat(), (v, at) => {
        const t = JSON.stringify(v, null, 1);
        const cut = t.slice(0, at % t.length);
        fc.pre(cut.length > 0 && '{[,:"'.includes(cut[cut.length - 1]));
        expect(locateSyntaxError(cut)?.offset).toBe(cut.length);
      }),
      { numRuns: 500 },
    );
  });
});
