import { describe, expect, it, vi } from 'vitest';
import { chooseLanguage, Course, normaliseState, ProgressStore } from './course';

const node = (id: string, type = 'static-md', extra: Record<string, unknown> = {}) => ({ id, type, title: [], content: {}, ...extra });
const make = (nodes: unknown[], edges: unknown[], info: Record<string, unknown> = {}) =>
  new Course({ info: { 'course-id': 'abc', version: '1.0.0', 'source-language': 'en', 'other-languages': [], ...info }, nodes, edges });

describe('Course', () => {
  it.each([
    [null, false],
    [[], false],
    [{ nodes: [], edges: [] }, false],
    [{ nodes: [node('sm1')] }, false],
    [{ nodes: [{ id: 1, type: 'static-md' }], edges: [] }, false],
    [{ nodes: [node('sm1')], edges: [] }, true],
  ])('validate %j → %s', (data, ok) => {
    expect(Course.validate(data)).toBe(ok);
  });

  it('reads the course fields with their fallbacks', () => {
    const c = new Course({ info: { 'source-language': 'pt', 'other-languages': ['en', '', 'pt', 'en', 'es'] }, nodes: [node('sm1')], edges: [] });
    expect([c.id, c.author, c.version, c.systemPrompt, c.scope, c.judgeModel]).toEqual(['', '', '', '', 'course@0', 'jev-1.13.0']);
    expect(c.languages).toEqual(['pt', 'en', 'es']);
    expect(make([node('sm1')], []).scope).toBe('abc@1.0.0');
  });

  it('knows sections only when nodes fall into more than one', () => {
    const one = make([node('sm1'), node('sm2', 'static-md', { section: 1 })], []);
    expect(one.hasSections).toBe(false);
    const two = make([node('sm1'), node('sm2', 'static-md', { section: 2 })], [], { sections: [{ number: 2, title: [{ lang: 'en', text: 'Two' }] }] });
    expect(two.hasSections).toBe(true);
    expect(two.sectionOf('sm1')).toBe(1);
    expect(two.sectionTitle(2)).toEqual([{ lang: 'en', text: 'Two' }]);
    expect(two.sectionTitle(1)).toBeNull();
  });

  it('starts at info.start, else the first node nothing points to, else the first node; routes by the first holding edge', () => {
    const nodes = [node('sm1'), node('q1', 'quiz'), node('sm2'), node('sm3')];
    const edges = [
      { from: 'sm1', to: 'q1' },
      { from: 'q1', to: 'sm2', when: { key: 'q1.percent', operator: 'gte', value: 70 } },
      { from: 'q1', to: 'sm3' },
    ];
    expect(make(nodes, edges, { start: 'sm2' }).firstNodeId()).toBe('sm2');
    expect(make(nodes, edges, { start: 'zz9' }).firstNodeId()).toBe('sm1');
    expect(make(nodes, [...edges, { from: 'sm3', to: 'sm1' }, { from: 'sm2', to: 'sm1' }]).firstNodeId()).toBe('sm1');
    const c = make(nodes, edges);
    expect(c.nextNodeId('q1', { 'q1.percent': 80 })).toBe('sm2');
    expect(c.nextNodeId('q1', {})).toBe('sm3');
    expect(c.nextNodeId('sm3', {})).toBeNull();
  });

  it('estimates progress by the nearest end and never shows 100 before the end', () => {
    const c = make([node('a1'), node('c1'), node('x1'), node('e1')], [
      { from: 'c1', to: 'x1' },
      { from: 'x1', to: 'e1' },
    ]);
    expect(c.progress(['a1', 'a1', 'x1', 'e1'], 'c1')).toEqual({ percent: 50, isFinished: false });
    expect(c.progress(['a1', 'x1', 'c1'], 'e1')).toEqual({ percent: 75, isFinished: false });
    expect(c.progress([], null)).toEqual({ percent: 100, isFinished: true });
    const loop = make([node('a1'), node('b1')], [{ from: 'a1', to: 'b1' }, { from: 'b1', to: 'a1' }]);
    expect(loop.remaining('a1')).toBe(1);
    expect(loop.progress(new Array(500).fill(0).map((_, i) => 'n' + i), 'a1').percent).toBe(99);
  });
});

describe('normaliseState', () => {
  const c = make([node('sm1'), node('sm2')], [{ from: 'sm1', to: 'sm2' }], { 'other-languages': ['fr'] });
  const fresh = { lang: 'en', isLanguageChosen: false, currentId: 'sm1', history: [], vars: {}, answers: {} };

  it.each([
    ['nothing stored', null],
    ['no history array', { currentId: 'sm2', history: 'sm1' }],
    ['a node that is gone', { currentId: 'zz1', history: ['sm1'] }],
    ['no current id at all', { history: ['sm1'] }],
  ])('starts fresh on %s', (_name, stored) => {
    expect(normaliseState(stored, c, 'en')).toEqual(fresh);
  });

  it('keeps a valid record, dropping history ids that are no longer nodes', () => {
    const stored = { lang: 'fr', isLanguageChosen: true, currentId: 'sm2', history: ['sm1', 'old1'], vars: { 'q9.score': 1 }, answers: { x: 1 } };
    expect(normaliseState(stored, c, 'en')).toEqual({ ...stored, history: ['sm1'] });
    expect(normaliseState({ ...stored, currentId: null }, c, 'en').currentId).toBeNull();
  });

  it('keeps the stored language only when it was chosen by hand and is a course language', () => {
    expect(normaliseState({ lang: 'fr', isLanguageChosen: false, currentId: 'sm1', history: [] }, c, 'en').lang).toBe('en');
    expect(normaliseState({ lang: 'de', isLanguageChosen: true, currentId: 'sm1', history: [] }, c, 'en')).toMatchObject({ lang: 'en', isLanguageChosen: false });
    expect(normaliseState({ lang: 'fr', isLanguageChosen: true, history: 5 }, c, 'en')).toMatchObject({ lang: 'fr', isLanguageChosen: true, currentId: 'sm1' });
  });
});

describe('chooseLanguage', () => {
  it.each([
    [['en', 'pt'], undefined, ['pt-BR'], 'pt'],
    [['fr', 'de'], undefined, ['es'], 'fr'],
    [['fr', 'en'], undefined, ['es'], 'en'],
    [['en', 'pt-BR'], 'PT-br', ['en'], 'pt-BR'],
    [['en', 'fr'], 'de', ['fr-CA', 'en'], 'fr'],
    [[], undefined, ['es'], 'en'],
  ])('%j with boot %s and browser %j → %s', (langs, boot, browser, expected) => {
    expect(chooseLanguage(langs, boot, browser)).toBe(expected);
  });
});

describe('ProgressStore', () => {
  const state = { lang: 'en', isLanguageChosen: false, currentId: 'sm1', history: [], vars: {}, answers: {} };

  it('writes under "mirelto.player." and the scope, one record per scope', () => {
    const store = new Map<string, string>();
    vi.stubGlobal('localStorage', { getItem: (k: string) => store.get(k) ?? null, setItem: (k: string, v: string) => store.set(k, v) });
    new ProgressStore('abc@1.0.0').write(state);
    new ProgressStore('abc@1.1.0').write({ ...state, currentId: 'sm2' });
    expect(JSON.parse(store.get('mirelto.player.abc@1.0.0')!).currentId).toBe('sm1');
    expect((new ProgressStore('abc@1.1.0').read() as { currentId: string }).currentId).toBe('sm2');
    store.set('mirelto.player.bad', '{not json');
    expect(new ProgressStore('bad').read()).toBeNull();
    vi.unstubAllGlobals();
  });

  it('falls back to the record held in memory when storage fails', () => {
    vi.stubGlobal('localStorage', {
      getItem: () => {
        throw new Error('denied');
      },
      setItem: () => {
        throw new Error('quota');
      },
    });
    const p = new ProgressStore('s');
    expect(p.read()).toBeNull();
    p.write(state);
    expect(p.read()).toEqual(state);
    vi.unstubAllGlobals();
  });
});
