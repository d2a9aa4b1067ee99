import { describe, expect, test } from 'vitest';
import { courseWith, generatedCourse, soundCourse } from '../../checker/fixtures';
import { schemaPass } from '../../checker';
import { serializeCourse } from '../../course/text';
import { readEditorText, noticeText } from './editorText';
import { minimalChange, indentSettings } from './jsonEditor';
import { schemaMarks } from './schemaMarks';
import { locatePointers } from './textRanges';

const marked = (text: string) => {
  const value = JSON.parse(text);
  return schemaMarks(text, value).map((m) => ({ text: text.slice(m.from, m.to), code: m.problem.code }));
};

describe('locatePointers', () => {
  const text = '{"a": {"b~c/d": [10, {"x": "y\\"z"}], "e": null}, "f": "\\u0041"}';
  test.each([
    ['', text],
    ['/a/b~0c~1d', '[10, {"x": "y\\"z"}]'],
    ['/a/b~0c~1d/0', '10'],
    ['/a/b~0c~1d/1/x', '"y\\"z"'],
    ['/a/e', 'null'],
    ['/f', '"\\u0041"'],
  ])('%s → its value', (pointer, expected) => {
    const at = locatePointers(text, [pointer]).get(pointer);
    expect(at && text.slice(at.value.from, at.value.to)).toBe(expected);
  });

  test('members carry the range of their name, list items none', () => {
    const found = locatePointers(text, ['/a/e', '/a/b~0c~1d/1']);
    const e = found.get('/a/e')!;
    expect(text.slice(e.key!.from, e.key!.to)).toBe('"e"');
    expect(found.get('/a/b~0c~1d/1')!.key).toBeUndefined();
  });

  test.each([
    ['{"a": "\\\\", "b": 2}', '2'],
    ['{"a": "\\\\\\"]", "b": 2}', '2'],
    ['{"a": ["\\"}", {"c": "}"}], "b": 2}', '2'],
  ])('quotes and brackets inside strings are skipped: %s', (t, expected) => {
    const at = locatePointers(t, ['/b']).get('/b')!;
    expect(t.slice(at.value.from, at.value.to)).toBe(expected);
  });

  test('an escaped member name matches its decoded pointer', () => {
    const t = '{"caf\\u00e9": 1}';
    const at = locatePointers(t, ['/café']).get('/café')!;
    expect(t.slice(at.value.from, at.value.to)).toBe('1');
  });

  test.each([
    ['a pointer the text does not hold', '{"a": 1}', '/b'],
    ['an index past the end', '[1, 2]', '/2'],
    ['a step into a scalar', '{"a": 1}', '/a/0'],
    ['text cut short', '{"a": [1, {"b": ', '/a/1/b'],
    ['text that is not JSON', '}{:,', '/a'],
  ])('%s: absent, without throwing', (_name, t, pointer) => {
    expect(locatePointers(t, [pointer]).has(pointer)).toBe(false);
  });
});

describe('schema marks', () => {
  test('a sound course has none', () => {
    expect(marked(serializeCourse(soundCourse()))).toEqual([]);
  });

  test.each([
    [
      'a wrong enum value marks the value',
      (c: any) => (c.nodes[0].type = 'static-mdx'),
      [{ text: '"static-mdx"', code: 'ajv.enum' }],
    ],
    [
      'an unknown member marks its name, not the node',
      (c: any) => (c.nodes[1].colour = 'red'),
      [{ text: '"colour"', code: 'ajv.additional' }],
    ],
    [
      'a missing field marks the name the object stands under',
      (c: any) => delete c.info.title,
      [{ text: '"info"', code: 'ajv.required' }],
    ],
    [
      'a wrong type of a scalar marks the value',
      (c: any) => (c.info.version = 3),
      [{ text: '3', code: 'ajv.type' }],
    ],
  ])('%s', (_name, mutate, expected) => {
    expect(marked(serializeCourse(courseWith(mutate)))).toEqual(expected);
  });

  test('an item of a list marks its opening bracket, and duplicates mark the later copy', () => {
    const text = serializeCourse(courseWith((c: any) => delete c.nodes[2].id));
    const [mark] = schemaMarks(text, JSON.parse(text));
    expect(text[mark.from]).toBe('{');
    expect(mark.to).toBe(mark.from + 1);
    // The third node starts where the mark is.
    const nodes = JSON.parse(text).nodes;
    expect(JSON.parse(text.slice(mark.from, text.indexOf('\n    }', mark.from) + 6))).toEqual(nodes[2]);
  });

  test('the marks say what the schema pass says, for every error kept', () => {
    const course = courseWith((c: any) => {
      c.nodes[0].type = 'nope';
      c.nodes[1].extra = true;
      c.info.version = 3;
      c.edges[0].when = { key: 'x', operator: 'between', value: 1 };
    });
    const text = serializeCourse(course, { indent: '\t', trailingNewline: false, ascii: true });
    const marks = schemaMarks(text, JSON.parse(text)).map((m) => m.problem.message).sort();
    expect(marks).toEqual(schemaPass(course).map((p) => p.message).sort());
  });

  test('positions hold in a large text and for every indent style', () => {
    const course = generatedCourse(1000) as any;
    course.nodes[990].title[0].text = 42;
    for (const indent of ['  ', '\t', '    ']) {
      const text = serializeCourse(course, { indent, trailingNewline: true, ascii: false });
      expect(marked(text)).toEqual([{ text: '42', code: 'ajv.type' }]);
    }
  });
});

describe('reading the editor text', () => {
  const t = (key: string, params?: Record<string, string | number>) => key + (params ? JSON.stringify(params) : '');
  test.each([
    ['{"a": 1,}', 'json.invalid: json.at{"line":1,"column":9}'],
    ['{\n  "a": 1\n  "b": 2\n}', 'json.invalid: json.at{"line":3,"column":3}'],
    ['[]', 'json.invalid: json.notObject'],
    ['null', 'json.invalid: json.notObject'],
    ['"text"', 'json.invalid: json.notObject'],
    ['', 'json.invalid: json.at{"line":1,"column":1}'],
  ])('%j → %s', (text, notice) => {
    const reading = readEditorText(text);
    expect(reading.ok).toBe(false);
    if (!reading.ok) expect(noticeText(reading, t)).toBe(notice);
  });

  test('an object is a course to apply, with the member order typed', () => {
    const reading = readEditorText('{"nodes": [], "info": {}}');
    expect(reading.ok && Object.keys(reading.course)).toEqual(['nodes', 'info']);
  });
});

describe('editor helpers', () => {
  test.each([
    ['abcdef', 'abXYef', { from: 2, to: 4, insert: 'XY' }],
    ['abc', 'abc', { from: 3, to: 3, insert: '' }],
    ['aaa', 'aaaa', { from: 3, to: 3, insert: 'a' }],
    ['abc', '', { from: 0, to: 3, insert: '' }],
    ['', 'xyz', { from: 0, to: 0, insert: 'xyz' }],
  ])('minimal change %j → %j', (old, next, change) => {
    const got = minimalChange(old, next);
    expect(got).toEqual(change);
    expect(old.slice(0, got.from) + got.insert + old.slice(got.to)).toBe(next);
  });

  test.each([
    ['  ', 2, '  '],
    ['\t', 1, '\t'],
    ['    ', 4, '    '],
    ['', 2, '  '],
  ])('indent %j → tab size %d', (indent, tabSize, unit) => {
    expect(indentSettings({ indent, trailingNewline: true, ascii: false })).toEqual({ tabSize, unit });
  });
});
