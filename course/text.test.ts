// Course text form: parsing and its two failures, file style detection, and the
// serialiser's layout, escapes, numbers and styles, with round-trip properties.

import fc from 'fast-check';
import {
  DEFAULT_FILE_STYLE,
  detectFileStyle,
  escapeNonAscii,
  hasRawNonAscii,
  parseCourseText,
  serializeCourse,
  writeIndented,
  type FileStyle,
} from './text';

describe('parseCourseText', () => {
  it('opens any object with a nodes member, keeping key order and unknown fields', () => {
    const text = '{\n    "zeta": 1,\n    "nodes": 5,\n    "alpha": {"b": 1, "a": 2}\n}';
    const r = parseCourseText(text);
    expect(r.ok).toBe(true);
    if (!r.ok) return;
    expect(Object.keys(r.course)).toEqual(['zeta', 'nodes', 'alpha']);
    expect(Object.keys(r.course.alpha as object)).toEqual(['b', 'a']);
    expect(r.style).toEqual({ indent: '    ', trailingNewline: false, ascii: false });
  });

  it('keeps the first position and the last value of a repeated key', () => {
    const r = parseCourseText('{"a": 1, "nodes": [], "a": 2}');
    expect(r.ok && Object.entries(r.course)).toEqual([['a', 2], ['nodes', []]]);
  });

  it.each([
    ['a list', '[{"nodes": []}]'],
    ['a string', '"nodes"'],
    ['null', 'null'],
    ['an object without nodes', '{"info": {}, "edges": []}'],
    ['nodes only in an inner object', '{"info": {"nodes": []}}'],
  ])('refuses %s as not a course', (_name, text) => {
    expect(parseCourseText(text)).toEqual({
      ok: false,
      kind: 'notCourse',
      messageKey: 'file.notCourse',
      message: "The file has no 'nodes': it is not an Mirelto Graph course.",
    });
  });

  it.each([
    ['a trailing comma', '{"nodes": [],}', 1, 14],
    ['a comment', '{\n  // hi\n  "nodes": []\n}', 2, 3],
    ['a byte order mark', '\uFEFF{"nodes": []}', 1, 1],
    ['an empty text', '', 1, 1],
  ])('refuses %s as not JSON, with the position', (_name, text, line, column) => {
    const r = parseCourseText(text);
    expect(r).toMatchObject({ ok: false, kind: 'notJson', messageKey: 'file.notJson', positionKey: 'json.at', params: { line, column } });
    expect(!r.ok && r.message).toBe(`The file is not valid JSON.\nsyntax error at line ${line}, column ${column}`);
  });

  it('never throws, whatever it is given', () => {
    fc.assert(
      fc.property(fc.string({ unit: 'grapheme' }), (s) => {
        const r = parseCourseText(s);
        expect(typeof r.ok).toBe('boolean');
      }),
    );
    expect(parseCourseText(undefined as unknown as string)).toMatchObject({ ok: false, kind: 'notJson', position: null });
  });
});

describe('detectFileStyle', () => {
  it.each([
    ['one tab', '{\n\t"nodes": []\n}\n', '\t'],
    ['four spaces', '{\n    "nodes": []\n}\n', '    '],
    ['CR LF line ends', '{\r\n   "nodes": []\r\n}\r\n', '   '],
    ['a tab and spaces', '{\n\t  "a": 1\n}', '\t  '],
    ['all on one line', '{"nodes": []}', '  '],
    ['a blank first member line', '{\n\n  "nodes": []\n}', '  '],
    ['a leading space', ' {\n\t"nodes": []\n}', '  '],
    ['an empty object', '{}', '  '],
  ])('takes the indent from %s', (_name, text, indent) => {
    expect(detectFileStyle(text).indent).toBe(indent);
  });

  it('sees the final line feed', () => {
    expect(detectFileStyle('{}\n').trailingNewline).toBe(true);
    expect(detectFileStyle('{}\r\n').trailingNewline).toBe(true);
    expect(detectFileStyle('{}').trailingNewline).toBe(false);
    expect(detectFileStyle('{}\n ').trailingNewline).toBe(false);
  });

  it.each([
    ['an escaped accented letter', '{"t": "\\u00e9"}', true],
    ['an upper-case escape', '{"t": "\\u00E9"}', true],
    ['an escaped emoji half', '{"t": "\\uD83D\\uDE00"}', true],
    ['the first escape above ASCII', '{"t": "\\u0080"}', true],
    ['only ASCII escapes', '{"t": "\\u007f\\u0041"}', false],
    ['escapes mixed with a raw accent', '{"t": "\\u00e9 é"}', false],
    ['a raw accent only', '{"t": "é"}', false],
    ['an escaped backslash before u00e9', '{"t": "\\\\u00e9"}', false],
    ['three backslashes before u00e9', '{"t": "\\\\\\u00e9"}', true],
    ['no escape at all', '{"t": "plain"}', false],
  ])('ascii for %s', (_name, text, ascii) => {
    expect(detectFileStyle(text).ascii).toBe(ascii);
  });
});

describe('serializeCourse', () => {
  const sample = { a: 1, list: [true, null, 'x'], empty: {}, none: [], inner: { k: [] } };

  it('writes one member per line with the default style', () => {
    expect(serializeCourse(sample, DEFAULT_FILE_STYLE)).toBe(
      '{\n  "a": 1,\n  "list": [\n    true,\n    null,\n    "x"\n  ],\n  "empty": {},\n  "none": [],\n  "inner": {\n    "k": []\n  }\n}\n',
    );
  });

  it('writes back with the indent, final line feed and escapes of the file it read', () => {
    const text = '{\r\n\t"nodes": [\r\n\t\t"\\u00e9"\r\n\t]\r\n}';
    const r = parseCourseText(text);
    if (!r.ok) throw new Error('parse failed');
    // Text typed later is escaped like the rest; CR LF becomes LF.
    const edited = { ...r.course, added: 'ção 😀' };
    expect(serializeCourse(edited, r.style)).toBe(
      '{\n\t"nodes": [\n\t\t"\\u00e9"\n\t],\n\t"added": "\\u00e7\\u00e3o \\ud83d\\ude00"\n}',
    );
  });

  it('uses long indent units as they are', () => {
    const unit = ' '.repeat(12);
    expect(serializeCourse({ a: [1] }, { indent: unit, trailingNewline: false, ascii: false })).toBe(
      `{\n${unit}"a": [\n${unit}${unit}1\n${unit}]\n}`,
    );
  });

  it('falls back to two spaces for an indent that is not spaces and tabs', () => {
    expect(serializeCourse({ a: 1 }, { indent: 'x', trailingNewline: false, ascii: false })).toBe('{\n  "a": 1\n}');
    expect(serializeCourse({ a: 1 }, { indent: '', trailingNewline: false, ascii: false })).toBe('{\n  "a": 1\n}');
  });

  it.each<[string, unknown, string]>([
    ['quote and backslash', '"\\', '"\\"\\\\"'],
    ['the named control escapes', '\b\f\n\r\t', '"\\b\\f\\n\\r\\t"'],
    ['other control characters in lowercase hex', '\u0000\u001f\u000b', '"\\u0000\\u001f\\u000b"'],
    ['unpaired surrogates', '\ud800x\udfff', '"\\ud800x\\udfff"'],
    ['slash, DEL and line separators raw', '/\u007f\u2028é😀', '"/\u007f\u2028é😀"'],
    ['whole numbers', 100, '100'],
    ['negative zero', -0, '0'],
    ['shortest fractions', 0.1 + 0.2, '0.30000000000000004'],
    ['exponent from 1e21', 1e21, '1e+21'],
    ['no exponent below 1e21', 123456789012345680000, '123456789012345680000'],
    ['exponent below 1e-6', 0.0000001, '1e-7'],
    ['no exponent at 1e-6', 0.000001, '0.000001'],
    ['not a number', NaN, 'null'],
    ['infinity', -Infinity, 'null'],
  ])('writes %s', (_name, value, text) => {
    expect(serializeCourse(value, { indent: '  ', trailingNewline: false, ascii: false })).toBe(text);
  });

  it('escapes from U+007F up in ascii mode, one escape per surrogate', () => {
    expect(serializeCourse(['~\u007fé\uffff😀'], { indent: '  ', trailingNewline: false, ascii: true })).toBe(
      '[\n  "~\\u007f\\u00e9\\uffff\\ud83d\\ude00"\n]',
    );
  });

  it('writes values the built-in writer refuses instead of throwing', () => {
    const cyclic: Record<string, unknown> = { a: 1 };
    cyclic.self = cyclic;
    expect(serializeCourse(cyclic, { indent: '  ', trailingNewline: false, ascii: false })).toBe('{\n  "a": 1,\n  "self": null\n}');
    expect(serializeCourse({ n: 10n }, { indent: '  ', trailingNewline: false, ascii: false })).toBe('{\n  "n": null\n}');
    expect(serializeCourse(undefined)).toBe('null\n');
  });

  it('writes back nesting deeper than the built-in writer can follow', () => {
    const depth = 6000;
    const text = '{"nodes": ' + '['.repeat(depth) + ']'.repeat(depth) + '}';
    const r = parseCourseText(text);
    if (!r.ok) throw new Error(r.message);
    const written = serializeCourse(r.course, { indent: ' ', trailingNewline: false, ascii: false });
    expect(written.replace(/\s/g, '')).toBe(text.replace(/\s/g, ''));
  });
});

const styles = fc.record<FileStyle>({
  indent: fc.oneof(
    fc.constantFrom('  ', '    ', '\t', ' \t'),
    fc.stringMatching(/^[ \t]{1,14}$/),
  ),
  trailingNewline: fc.boolean(),
  ascii: fc.boolean(),
});
const withFullUnicode = fc.oneof(
  fc.jsonValue(),
  fc.dictionary(fc.string({ unit: 'binary' }), fc.string({ unit: 'binary' })),
  fc.array(fc.string({ unit: 'binary' })),
);

describe('ASCII helpers', () => {
  const reference = (t: string) => t.replace(/[\u007f-\uffff]/g, (ch) => '\\u' + ch.charCodeAt(0).toString(16).padStart(4, '0'));

  it('escapes exactly the units from U+007F up, however dense or long the text', () => {
    const dense = 'é😀\u007f'.repeat(5000);
    expect(escapeNonAscii(dense)).toBe(reference(dense));
    const late = 'a'.repeat(200000) + 'ç';
    expect(escapeNonAscii(late)).toBe(late.slice(0, -1) + '\\u00e7');
    fc.assert(fc.property(fc.string({ unit: 'binary' }), (t) => {
      expect(escapeNonAscii(t)).toBe(reference(t));
    }));
  });

  it('sees a raw character above U+007F anywhere, also past the first probe block', () => {
    expect(hasRawNonAscii('a'.repeat(70000))).toBe(false);
    expect(hasRawNonAscii('a'.repeat(70000) + '\u0080')).toBe(true);
    expect(hasRawNonAscii('\u007f')).toBe(false);
    fc.assert(fc.property(fc.string({ unit: 'binary' }), (t) => {
      expect(hasRawNonAscii(t)).toBe(/[^\x00-\x7f]/.test(t));
    }));
  });
});

describe('text form properties', () => {
  it('writes text that JSON.parse reads back to an equal value, in every style', () => {
    fc.assert(
      fc.property(withFullUnicode, styles, (value, style) => {
        const text = serializeCourse(value, style);
        expect(JSON.parse(text)).toEqual(JSON.parse(JSON.stringify(value)));
        expect(text.includes('\r')).toBe(false);
        expect(text.endsWith('\n')).toBe(style.trailingNewline);
        if (style.ascii) expect(/[^\x00-\x7e]/.test(text)).toBe(false);
      }),
      { numRuns: 300 },
    );
  });

  it('parse, write and parse again is stable in every style, and the style survives', () => {
    fc.assert(
      fc.property(fc.dictionary(fc.string({ unit: 'binary' }), withFullUnicode, { minKeys: 1 }), styles, (members, style) => {
        const text = serializeCourse({ nodes: [], ...members }, style);
        const first = parseCourseText(text);
        if (!first.ok) throw new Error(first.message);
        const again = serializeCourse(first.course, first.style);
        const second = parseCourseText(again);
        if (!second.ok) throw new Error(second.message);
        expect(second.course).toEqual(first.course);
        expect(again).toBe(text);
        expect(first.style.indent).toBe(style.indent);
        expect(first.style.trailingNewline).toBe(style.trailingNewline);
      }),
      { numRuns: 300 },
    );
  });

  it('the hand-written layout equals the built-in one wherever both apply', () => {
    fc.assert(
      fc.property(fc.jsonValue(), fc.stringMatching(/^[ \t]{1,10}$/), (value, indent) => {
        expect(writeIndented(value, indent)).toBe(JSON.stringify(value, null, indent));
      }),
      { numRuns: 300 },
    );
  });
});
