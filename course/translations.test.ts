import fc from 'fast-check';
import { applyOperation } from './operations';
import {
  addLanguage,
  makeSourceLanguage,
  reconcileLanguages,
  removeLanguage,
  renameLanguage,
  textInventory,
  translationCoverage,
} from './translations';

type Any = any; // fixtures are loose JSON on purpose

const T = (...pairs: [string, unknown][]) => pairs.map(([lang, text]) => ({ lang, text }));

function fixture(): Any {
  return {
    info: {
      'source-language': 'en',
      'other-languages': ['es'],
      title: T(['en', 'Course'], ['es', 'Curso']),
      description: T(['en', 'About']),
      sections: [{ number: 1, title: T(['en', 'One']) }, { number: 2, title: 'not a list' }],
      start: 'sm1',
    },
    nodes: [
      { id: 'sm1', type: 'static-md', title: T(['en', 'Intro'], ['es', 'Intro']), content: { item: T(['en', 'Hello'], ['es', '  ']) } },
      { id: 'dm1', type: 'dynamic-md', title: T(['en', 'AI']), content: { prompt: T(['en', 'Write'], ['es', 'Escribe']) } },
      {
        id: 'q1',
        type: 'quiz',
        title: T(['es', 'Prueba'], ['en', 'Quiz']),
        content: {
          items: [
            {
              question: T(['en', 'Q?']),
              options: [{ value: 'a', label: T(['en', 'A'], ['es', 'A']), correct: true }, { value: 'b', label: T(['en', 'B']), correct: false }],
              feedback: T(['en', 'Because']),
            },
          ],
        },
      },
      {
        id: 'f1',
        type: 'form',
        title: T(['en', 'Form']),
        content: {
          instructions: T(['en', 'Fill']),
          items: [{ key: 'x', type: 'radio', label: T(['en', 'X']), options: [{ value: 'o', label: T(['en', 'O'], ['es', 5]) }] }],
        },
      },
      { id: 'b1', type: 'bool', title: T(['en', 'Bool']), content: { question: T(['en', 'Sure?']), 'yes-label': T(['en', 'Yes']) } },
      { id: 's1', type: 'score', title: T(['en', 'Score']), content: { state: { a: 'x' }, items: [{ key: 'k', instructions: 'i', criteria: ['a', 'b'] }] } },
      { type: 'bool', title: T(['en', 'no id']), content: { question: T(['en', 'q']) } },
    ],
    edges: [],
  };
}

describe('text inventory', () => {
  it('lists every localized text list in order with its path', () => {
    expect(textInventory(fixture()).map((e) => (e.translated ? e.path : `${e.path} (untranslated)`))).toEqual([
      'info/title',
      'info/description',
      'info/sections/0/title',
      'node:sm1/title',
      'node:sm1/content/item',
      'node:dm1/title',
      'node:dm1/content/prompt (untranslated)',
      'node:q1/title',
      'node:q1/content/items/0/question',
      'node:q1/content/items/0/options/0/label',
      'node:q1/content/items/0/options/1/label',
      'node:q1/content/items/0/feedback',
      'node:f1/title',
      'node:f1/content/instructions',
      'node:f1/content/items/0/label',
      'node:f1/content/items/0/options/0/label',
      'node:b1/title',
      'node:b1/content/question',
      'node:b1/content/yes-label',
      'node:s1/title',
    ]);
  });

  it('tolerates any JSON', () => {
    fc.assert(
      fc.property(fc.jsonValue(), (course) => {
        textInventory(course);
        translationCoverage(course, ['en', 'es']);
      }),
    );
  });
});

describe('translation coverage', () => {
  it('counts translated texts and the ones missing, blank or not a text in each language', () => {
    const [en, es, fr] = translationCoverage(fixture(), ['en', 'es', 'fr']);
    expect(en.total).toBe(19);
    expect(en.missing.map((e) => e.path)).toEqual([]);
    expect(es.total).toBe(19);
    // present in es: info/title, sm1/title, q1/title, q1 option a; blank: sm1 item; not a text: f1 option
    expect(es.missing).toHaveLength(19 - 4);
    expect(es.missing.map((e) => e.path)).toContain('node:sm1/content/item');
    expect(es.missing.map((e) => e.path)).toContain('node:f1/content/items/0/options/0/label');
    expect(es.missing.map((e) => e.path)).not.toContain('node:dm1/content/prompt');
    expect(fr.missing).toHaveLength(19);
  });
});

describe('add language', () => {
  it('opens an empty entry in every translated text that lacks one, but not in prompts', () => {
    const c = fixture();
    expect(addLanguage(c, 'fr')).toBe(true);
    expect(c.info['other-languages']).toEqual(['es', 'fr']);
    for (const e of textInventory(c)) {
      const fr = e.list.filter((x: Any) => x.lang === 'fr');
      expect(fr).toEqual(e.translated ? [{ lang: 'fr', text: '' }] : []);
    }
    // existing entries stay put; the new one goes last
    expect(c.info.title).toEqual(T(['en', 'Course'], ['es', 'Curso'], ['fr', '']));
    expect(translationCoverage(c, ['fr'])[0].missing).toHaveLength(19);
  });

  it('does not duplicate an entry that already exists', () => {
    const c = fixture();
    c.nodes[0].title.push({ lang: 'de', text: 'Einführung' });
    addLanguage(c, 'de');
    expect(c.nodes[0].title).toEqual(T(['en', 'Intro'], ['es', 'Intro'], ['de', 'Einführung']));
  });

  it.each([
    ['the source language', 'en'],
    ['a language already there', 'es'],
    ['a bad code', 'FR'],
    ['a code with a lower-case region', 'pt-br'],
    ['an empty code', ''],
  ])('refuses %s and changes nothing', (_name, code) => {
    const c = fixture();
    expect(addLanguage(c, code)).toBe(false);
    expect(c).toEqual(fixture());
  });

  it('creates the language list when absent', () => {
    const c: Any = { info: { 'source-language': 'en', title: T(['en', 'x']) }, nodes: [] };
    expect(addLanguage(c, 'pt-BR')).toBe(true);
    expect(c.info['other-languages']).toEqual(['pt-BR']);
    expect(c.info.title).toEqual(T(['en', 'x'], ['pt-BR', '']));
  });
});

describe('remove, rename and promote languages', () => {
  it('removes a language everywhere, prompts included', () => {
    const c = fixture();
    expect(removeLanguage(c, 'es')).toBe(true);
    expect(c.info['other-languages']).toEqual([]);
    expect(textInventory(c).some((e) => e.list.some((x: Any) => x.lang === 'es'))).toBe(false);
    expect(c.nodes[1].content.prompt).toEqual(T(['en', 'Write']));
  });

  it('never removes the source language', () => {
    const c = fixture();
    expect(removeLanguage(c, 'en')).toBe(false);
    expect(c).toEqual(fixture());
  });

  it('renames a language in the lists and every entry, prompts included', () => {
    const c = fixture();
    expect(renameLanguage(c, 'es', 'es-MX')).toBe(true);
    expect(c.info['other-languages']).toEqual(['es-MX']);
    expect(c.nodes[1].content.prompt).toEqual(T(['en', 'Write'], ['es-MX', 'Escribe']));
    expect(c.nodes[2].title).toEqual(T(['es-MX', 'Prueba'], ['en', 'Quiz']));
    expect(renameLanguage(c, 'en', 'en-GB')).toBe(true);
    expect(c.info['source-language']).toBe('en-GB');
    expect(c.info.title[0].lang).toBe('en-GB');
  });

  it.each([
    ['to the same code', 'es', 'es'],
    ['to a bad code', 'es', 'Spanish'],
  ])('refuses a rename %s', (_name, from, to) => {
    const c = fixture();
    expect(renameLanguage(c, from, to)).toBe(false);
    expect(c).toEqual(fixture());
  });

  it('makes a language the source, moving its entries to the front', () => {
    const c = fixture();
    c.info['other-languages'] = ['es', 'fr'];
    c.info.title.push({ lang: 'fr', text: 'Cours' });
    expect(makeSourceLanguage(c, 'fr')).toBe(true);
    expect(c.info['source-language']).toBe('fr');
    expect(c.info['other-languages']).toEqual(['en', 'es']);
    expect(c.info.title).toEqual(T(['fr', 'Cours'], ['en', 'Course'], ['es', 'Curso']));
    expect(c.info.description).toEqual(T(['en', 'About']));
    expect(makeSourceLanguage(c, 'de')).toBe(false);
    expect(makeSourceLanguage(c, 'fr')).toBe(false);
  });

  it('works on an immer draft without touching the original', () => {
    const freeze = (v: unknown): void => {
      if (v && typeof v === 'object' && !Object.isFrozen(v)) {
        Object.freeze(v);
        Object.values(v).forEach(freeze);
      }
    };
    const base = fixture();
    freeze(base);
    const { course, result } = applyOperation(base, (d) => makeSourceLanguage(d, 'es'));
    expect(result).toBe(true);
    expect(course.info.title).toEqual(T(['es', 'Curso'], ['en', 'Course']));
    expect(course.nodes[5]).toBe(base.nodes[5]);
    const langsAfter = (op: (d: Any) => boolean) =>
      textInventory(applyOperation(base, op).course).map((e) => e.list.map((x: Any) => x.lang).join(' '));
    expect(langsAfter((d) => addLanguage(d, 'fr'))[0]).toBe('en es fr');
    expect(langsAfter((d) => removeLanguage(d, 'es'))[0]).toBe('en');
    expect(langsAfter((d) => renameLanguage(d, 'es', 'es-MX'))[6]).toBe('en es-MX');
    expect(base).toEqual(fixture());
  });
});

describe('reconcile languages', () => {
  const nodes = (): Any[] => [
    {
      id: 'q1',
      type: 'quiz',
      title: T(['en', 'Quiz'], ['es', 'Prueba']),
      content: { items: [{ question: T(['es', 'Pregunta'], ['en', '']), options: [{ value: 'a', label: T(['de', ' '], ['es', 'Sí']) }] }] },
    },
    { id: 'dm1', type: 'dynamic-md', title: T(['en', 'AI']), content: { prompt: T(['en', 'Write']) } },
  ];

  it('pastes English and Spanish nodes into a Portuguese course as one Portuguese entry with the English text', () => {
    const out = reconcileLanguages(nodes(), ['en', 'es'], ['pt']) as Any[];
    expect(out[0].title).toEqual(T(['pt', 'Quiz']));
    // the source-language entry is taken even when blank
    expect(out[0].content.items[0].question).toEqual(T(['pt', '']));
    // no entry in the first source language: the first non-blank one
    expect(out[0].content.items[0].options[0].label).toEqual(T(['pt', 'Sí']));
    expect(out[1].content.prompt).toEqual(T(['pt', 'Write']));
  });

  it('keeps existing entries in target order and opens empty ones, but not in prompts', () => {
    const out = reconcileLanguages(nodes(), ['en', 'es'], ['es', 'fr']) as Any[];
    expect(out[0].title).toEqual(T(['es', 'Prueba'], ['fr', '']));
    expect(out[1].title).toEqual(T(['es', 'AI'], ['fr', '']));
    expect(out[1].content.prompt).toEqual(T(['es', 'Write']));
    const en = reconcileLanguages(nodes(), ['en', 'es'], ['en', 'fr']) as Any[];
    expect(en[1].content.prompt).toEqual(T(['en', 'Write']));
  });

  it('uses the nodes as they are when the languages agree or the target has none', () => {
    const given = nodes();
    const same = reconcileLanguages(given, ['en', 'es'], ['en', 'es']);
    expect(same[0]).toBe(given[0]);
    expect(reconcileLanguages(given, ['en'], [])[1]).toBe(given[1]);
    // a different order is a difference
    expect((reconcileLanguages(given, ['en', 'es'], ['es', 'en'])[0] as Any).title).toEqual(T(['es', 'Prueba'], ['en', 'Quiz']));
    expect(given).toEqual(nodes());
  });

  it('tolerates any JSON nodes', () => {
    fc.assert(
      fc.property(fc.array(fc.jsonValue()), (list) => {
        reconcileLanguages(list, ['en'], ['pt', 'es']);
      }),
    );
  });
});
