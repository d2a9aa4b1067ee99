import fc from 'fast-check';
import {
  NODE_TYPES,
  TYPE_PREFIX,
  courseDisplayTitle,
  courseLanguages,
  idMatchesType,
  nodeGroup,
  nodeSection,
  pickText,
  setText,
  typeOfId,
} from './model';

describe('type tables', () => {
  it('lists the ten types in order with distinct prefixes', () => {
    expect(NODE_TYPES).toEqual([
      'static-md',
      'static-html',
      'dynamic-md',
      'dynamic-html',
      'quiz',
      'form',
      'bool',
      'choice',
      'score',
      'noul',
    ]);
    expect(NODE_TYPES.map((t) => TYPE_PREFIX[t])).toEqual(['sm', 'sh', 'dm', 'dh', 'q', 'f', 'b', 'c', 's', 'n']);
  });

  it.each([
    ['static-md', 'teaching'],
    ['dynamic-html', 'dynamic'],
    ['form', 'activity'],
    ['noul', 'judgement'],
    ['nope', undefined],
    [42, undefined],
  ])('group of %s is %s', (type, group) => {
    expect(nodeGroup(type)).toBe(group);
  });

  it.each([
    ['q12', 'quiz'],
    ['s1', 'score'],
    ['sm1', 'static-md'],
    ['sh03', 'static-html'],
    ['x1', undefined],
    ['q', undefined],
    ['Q1', undefined],
    [7, undefined],
  ])('the type of id %s is %s', (id, type) => {
    expect(typeOfId(id)).toBe(type);
  });

  it('matches an id against its own prefix only', () => {
    expect(idMatchesType('s1', 'score')).toBe(true);
    expect(idMatchesType('sm1', 'score')).toBe(false);
    expect(idMatchesType('s1', 'static-md')).toBe(false);
  });

  it('puts a node without a valid section in section 1', () => {
    expect(nodeSection({ id: 'sm1' })).toBe(1);
    expect(nodeSection({ section: 0 })).toBe(1);
    expect(nodeSection({ section: '3' })).toBe(1);
    expect(nodeSection({ section: 3 })).toBe(3);
  });
});

describe('course languages', () => {
  it.each([
    ['source then others', { 'source-language': 'pt', 'other-languages': ['en', 'es'] }, ['pt', 'en', 'es']],
    ['drops a repeated source and empty values', { 'source-language': 'pt', 'other-languages': ['pt', '', 'en', 3] }, ['pt', 'en']],
    ['no other languages', { 'source-language': 'en', 'other-languages': [] }, ['en']],
    ['others not a list', { 'source-language': 'en', 'other-languages': 'es' }, ['en']],
    ['missing source', { 'other-languages': ['es'] }, ['es']],
  ])('%s', (_name, info, expected) => {
    expect(courseLanguages({ info })).toEqual(expected);
  });

  it('gives an empty list without info', () => {
    expect(courseLanguages({ nodes: [] })).toEqual([]);
    expect(courseLanguages(null)).toEqual([]);
  });
});

describe('pick text', () => {
  const list = [
    { lang: 'pt', text: 'olá' },
    { lang: 'en', text: 'hello' },
    { lang: 'en-GB', text: 'hullo' },
  ];
  it.each([
    ['exact code', list, 'en-GB', 'hullo'],
    ['same base language', list, 'pt-BR', 'olá'],
    ['first of the base when the region is unknown', list, 'en-US', 'hello'],
    ['first entry otherwise', list, 'de', 'olá'],
    ['only english for pt-BR', [{ lang: 'en', text: 'hello' }], 'pt-BR', 'hello'],
    ['a plain string as it is', 'plain', 'en', 'plain'],
    ['missing list', undefined, 'en', ''],
    ['empty list', [], 'en', ''],
    ['entry without text', [{ lang: 'en' }], 'en', ''],
    ['entry text of a wrong type', [{ lang: 'en', text: 5 }], 'en', ''],
    ['entries that are not objects', [null, 'x', { lang: 'en', text: 'ok' }], 'en', 'ok'],
  ])('%s', (_name, value, lang, expected) => {
    expect(pickText(value, lang)).toBe(expected);
  });
});

describe('set text', () => {
  it('replaces the entry in place without reordering, leaving the input untouched', () => {
    const list = [
      { lang: 'en', text: 'a' },
      { lang: 'pt', text: 'b' },
    ];
    const next = setText(list, 'pt', 'c', ['pt', 'en']);
    expect(next).toEqual([
      { lang: 'en', text: 'a' },
      { lang: 'pt', text: 'c' },
    ]);
    expect(list[1].text).toBe('b');
  });

  it('appends a missing entry and orders by course languages, unknown languages last and stable', () => {
    const list = [
      { lang: 'xx', text: '1' },
      { lang: 'es', text: '2' },
      { lang: 'yy', text: '3' },
    ];
    expect(setText(list, 'pt', 'p', ['pt', 'en', 'es']).map((e) => e.lang)).toEqual(['pt', 'es', 'xx', 'yy']);
  });

  it('appends at the end without course languages', () => {
    expect(setText([{ lang: 'es', text: '2' }], 'pt', 'p').map((e) => e.lang)).toEqual(['es', 'pt']);
  });

  it('starts a list from nothing', () => {
    expect(setText(undefined, 'en', 'x', ['en'])).toEqual([{ lang: 'en', text: 'x' }]);
  });
});

describe('course display title', () => {
  const course = (title: unknown, source = 'pt') => ({ info: { 'source-language': source, title } });
  it.each([
    ['source-language entry', course([{ lang: 'en', text: 'E' }, { lang: 'pt', text: 'P' }]), 'P'],
    ['source entry even when empty', course([{ lang: 'en', text: 'E' }, { lang: 'pt', text: '' }]), ''],
    ['first non-empty entry when the source has none', course([{ lang: 'en', text: '' }, { lang: 'es', text: 'S' }]), 'S'],
    ['fallback when every entry is empty', course([{ lang: 'en', text: '' }]), 'Course'],
    ['fallback without info', {}, 'Course'],
    ['fallback when title is not a list', course(42), 'Course'],
  ])('%s', (_name, value, expected) => {
    expect(courseDisplayTitle(value, 'Course')).toBe(expected);
  });
});

describe('tolerance', () => {
  it('every reader accepts any JSON', () => {
    fc.assert(
      fc.property(fc.jsonValue(), fc.jsonValue(), fc.string(), (course, list, lang) => {
        expect(Array.isArray(courseLanguages(course))).toBe(true);
        expect(typeof courseDisplayTitle(course, 'x')).toBe('string');
        expect(typeof pickText(list, lang)).toBe('string');
        expect(setText(list, lang, 't').some((e) => e?.lang === lang && e.text === 't')).toBe(true);
        nodeSection(list);
        nodeGroup(list);
        typeOfId(list);
      }),
    );
  });
});
