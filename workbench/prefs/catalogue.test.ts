// The catalogue's shape (same keys and placeholders in every language) and its lookup rules.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { AJV_MESSAGES, RULE_MESSAGES, RULE_WORDS } from '../../checker/messages';
import { FORM_FIELD_TYPES, NODE_TYPES } from '../../course/model';
import { SCALES } from '../../course/progress';
import {
  applyLanguage,
  convertShortcuts,
  currentLanguage,
  hasText,
  setShortcutSpelling,
  t,
  UI_LANGS,
} from './i18n';
import { en } from './texts/en';
import { es } from './texts/es';
import { pt } from './texts/pt';

const CATALOGUE = { pt, en, es } as const;

const placeholders = (text: string): string[] => [...new Set([...text.matchAll(/\{([A-Za-z0-9_]+)\}/g)].map((m) => m[1]))].sort();

// Keys per area, as the catalogue is laid out.
const AREA_COUNTS: Record<string, number> = {
  agent: 150, rule: 138, insp: 54, prefs: 40, preview: 37, ai: 27, cond: 22, ajv: 20, help: 18, probe: 17,
  course: 15, lang: 15, err: 14, file: 13, edges: 12, type: 10, canvas: 12, scale: 9, mcp: 8, problems: 8,
  common: 8, edit: 7, pair: 6, where: 6, field: 5, insert: 5, loc: 4, json: 32, tab: 4, ui: 3, unsaved: 3,
  tabs: 2, toolbar: 1, welcome: 2, prompt: 1, sidebar: 1, disk: 10, recovery: 7,
};

describe('catalogue tables', () => {
  it('hold every key laid out by area, the same set in every language', () => {
    const keys = Object.keys(pt).sort();
    expect(keys).toHaveLength(Object.values(AREA_COUNTS).reduce((a, b) => a + b, 0));
    const byArea: Record<string, number> = {};
    for (const key of keys) byArea[key.split('.')[0]] = (byArea[key.split('.')[0]] ?? 0) + 1;
    expect(byArea).toEqual(AREA_COUNTS);
    for (const lang of UI_LANGS) expect(Object.keys(CATALOGUE[lang]).sort()).toEqual(keys);
  });

  it('use the same placeholders for a key in every language', () => {
    const mismatches: string[] = [];
    for (const key of Object.keys(en)) {
      const want = placeholders(en[key]);
      for (const lang of UI_LANGS) {
        const got = placeholders(CATALOGUE[lang][key]);
        if (JSON.stringify(got) !== JSON.stringify(want)) mismatches.push(`${lang} ${key}: ${got} vs ${want}`);
      }
    }
    expect(mismatches).toEqual([]);
  });

  it('have no empty text and translate what is not a shared technical word', () => {
    for (const lang of UI_LANGS) for (const [key, text] of Object.entries(CATALOGUE[lang])) expect(text.trim(), `${lang} ${key}`).not.toBe('');
    const same = Object.keys(en).filter((k) => en[k] === pt[k] && CATALOGUE.es[k] === en[k] && /[a-z]{4,}/.test(en[k]));
    // A few words are the same in all three languages (product names, field names).
    expect(same.length).toBeLessThan(10);
  });

  it('name no other operating system: this editor runs on Linux desktops', () => {
    // Mac, macOS, the Keychain (Chaves, Llavero) and the Finder are another platform's words.
    const foreign = /\bmac(os)?\b|keychain|\bchaves do|\bllavero de macos|\bfinder\b/i;
    const found: string[] = [];
    for (const lang of UI_LANGS) {
      for (const [key, text] of Object.entries(CATALOGUE[lang])) if (foreign.test(text)) found.push(`${lang} ${key}: ${text}`);
    }
    expect(found).toEqual([]);
  });

  it("carry the checker's own English templates", () => {
    for (const [id, text] of Object.entries(RULE_MESSAGES)) expect(en['rule.' + id]).toBe(text);
    for (const [id, text] of Object.entries(AJV_MESSAGES)) expect(en['ajv.' + id]).toBe(text);
    expect(en['rule.word.the-whole-course']).toBe('the whole course');
  });

  it('give the English texts as the interface shows them', () => {
    expect(en['unsaved.message']).toBe('“{name}” has changes that were not saved. What should happen to them?');
    expect(en['file.notCourse']).toBe("The file has no 'nodes': it is not an Mirelto Graph course.");
    expect(en['err.notFound']).toBe('{path} does not exist (was it moved or deleted?).');
    expect(en['help.goToTab']).toBe('Go to tab 1 … 9 (⌘9: the last one)');
    expect(en['type.noul']).toBe('Probability (AI)');
  });
});

// Every literal key passed to the lookup in the interface's sources must exist.
const SOURCE_ROOTS = ['workbench', 'agent', 'preview'];
function sourceFiles(dir: string): string[] {
  let out: string[] = [];
  let names: string[] = [];
  try {
    names = readdirSync(dir);
  } catch {
    return out;
  }
  for (const name of names) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) {
      if (name !== 'texts' && name !== 'node_modules' && name !== 'generated') out = out.concat(sourceFiles(path));
    } else if (/\.tsx?$/.test(name) && !/\.test\.tsx?$/.test(name)) out.push(path);
  }
  return out;
}

describe('keys used by the views', () => {
  it('all exist in the catalogue', () => {
    const root = join(__dirname, '..', '..');
    const missing: string[] = [];
    let seen = 0;
    for (const top of SOURCE_ROOTS) {
      for (const file of sourceFiles(join(root, top))) {
        const text = readFileSync(file, 'utf8');
        for (const m of text.matchAll(/\bt\(\s*'([a-z][A-Za-z0-9_.-]*\.[A-Za-z0-9_.-]+)'/g)) {
          seen += 1;
          if (!(m[1] in pt)) missing.push(`${file.slice(root.length + 1)}: ${m[1]}`);
        }
      }
    }
    expect(seen).toBeGreaterThan(30);
    expect(missing).toEqual([]);
  });
});

describe('keys built from the course vocabulary', () => {
  it.each([
    ['type.', NODE_TYPES],
    ['scale.', SCALES],
    ['field.', FORM_FIELD_TYPES],
    ['rule.word.', RULE_WORDS.map((w) => w.replace(/ /g, '-'))],
    ['where.', ['node', 'edge', 'graph', 'translations', 'quizzes', 'course']],
    ['ui.', UI_LANGS],
  ] as const)('%s + every name exists', (prefix, names) => {
    for (const name of names) expect(pt[prefix + name], prefix + name).toBeDefined();
  });
});

describe('lookup', () => {
  afterEach(() => {
    applyLanguage('pt');
    setShortcutSpelling(null);
  });

  it('falls back from the language to Portuguese to the key', () => {
    setShortcutSpelling(false);
    applyLanguage('en');
    expect(t('file.save')).toBe('Save');
    // Only Portuguese has it: a key added to pt alone still shows.
    (pt as Record<string, string>)['zz.onlyPt'] = 'só em português';
    try {
      expect(t('zz.onlyPt')).toBe('só em português');
      expect(hasText('zz.onlyPt')).toBe(true);
    } finally {
      delete (pt as Record<string, string>)['zz.onlyPt'];
    }
    expect(t('zz.nowhere')).toBe('zz.nowhere');
    expect(hasText('zz.nowhere')).toBe(false);
  });

  it.each([
    [{ name: 'a.mgf' }, '“a.mgf” has changes that were not saved. What should happen to them?'],
    [undefined, '“{name}” has changes that were not saved. What should happen to them?'],
    [{ other: 1 }, '“{name}” has changes that were not saved. What should happen to them?'],
  ])('fills placeholders %j', (params, expected) => {
    applyLanguage('en');
    expect(t('unsaved.message', params)).toBe(expected);
  });

  it('fills every occurrence and keeps brace text that is not a placeholder', () => {
    applyLanguage('en');
    expect(t('rule.storage-invalid', { key: 'x' })).toBe("{{STORAGE: x}} is not a valid key ('<node-id>.<name>')");
    expect(t('rule.localized-list', { label: 'title' })).toBe('title must be a non-empty list of {lang, text} objects');
    expect(t('rule.group-only', { joiner: 'and', fields: "['or']" })).toBe("an 'and' condition must contain only 'and', found ['or']");
  });

  it('changes language only for a known code different from the current one', () => {
    expect(currentLanguage()).toBe('pt');
    expect(applyLanguage('fr')).toBe(false);
    expect(applyLanguage('pt')).toBe(false);
    expect(applyLanguage('es')).toBe(true);
    expect(t('file.save')).toBe('Guardar');
  });

  it('spells shortcuts out on Windows and Linux only', () => {
    applyLanguage('en');
    setShortcutSpelling(true);
    expect(t('help.goToTab')).toBe('Go to tab 1 … 9 (Ctrl+9: the last one)');
    setShortcutSpelling(false);
    expect(t('help.goToTab')).toBe('Go to tab 1 … 9 (⌘9: the last one)');
  });
});

// A fresh page: only Portuguese comes with it, the other languages load when chosen.
describe('languages loaded when chosen', () => {
  type I18n = typeof import('./i18n');
  let fresh: I18n;
  beforeEach(async () => {
    vi.resetModules();
    fresh = await import('./i18n');
  });
  afterEach(() => {
    vi.doUnmock('./texts/es');
    vi.resetModules();
  });

  it('shows a language once its texts are loaded, and at once after that', async () => {
    expect(fresh.catalogueOf('es')).toBeUndefined();
    expect(fresh.applyLanguage('es')).toBe(true);
    expect(fresh.currentLanguage()).toBe('pt');
    expect(fresh.t('file.save')).toBe('Salvar');
    await fresh.languageSettled();
    expect(fresh.currentLanguage()).toBe('es');
    expect(fresh.t('file.save')).toBe('Guardar');
    expect(fresh.catalogueOf('es')).toEqual(es);
    // Loaded once: switching back and forth is immediate.
    fresh.applyLanguage('pt');
    expect(fresh.applyLanguage('es')).toBe(true);
    expect(fresh.t('file.save')).toBe('Guardar');
  });

  it('keeps the last choice when an earlier one arrives later', async () => {
    const seen: string[] = [];
    fresh.languageStore.subscribe((s) => seen.push(s.lang));
    fresh.applyLanguage('en');
    fresh.applyLanguage('es');
    expect(fresh.applyLanguage('es')).toBe(false);
    await fresh.languageSettled();
    await fresh.loadCatalogue('en');
    expect(fresh.currentLanguage()).toBe('es');
    expect(seen).toEqual(['es']);
    fresh.applyLanguage('en');
    fresh.applyLanguage('pt'); // Portuguese is always there
    await fresh.languageSettled();
    expect(fresh.currentLanguage()).toBe('pt');
  });

  it('stays in its language when the texts cannot be loaded, and can try again', async () => {
    vi.doMock('./texts/es', () => {
      throw new Error('file gone');
    });
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    try {
      expect(fresh.applyLanguage('es')).toBe(true);
      await fresh.languageSettled();
      expect(fresh.currentLanguage()).toBe('pt');
      expect(error).toHaveBeenCalled();
    } finally {
      error.mockRestore();
    }
    vi.doUnmock('./texts/es');
    expect(fresh.applyLanguage('es')).toBe(true);
    await fresh.languageSettled();
    expect(fresh.t('file.save')).toBe('Guardar');
  });
});

describe('shortcut conversion', () => {
  it.each([
    ['⇧⌘L', 'Ctrl+Shift+L'],
    ['⌃⇧⇥', 'Ctrl+Shift+Tab'],
    ['⌫', 'Delete'],
    ['⌥⌘0', 'Ctrl+Alt+0'],
    ['⌃⌘A', 'Ctrl+A'],
    ['⌘,', 'Ctrl+,'],
    ['⌃⇥ / ⌃⇧⇥', 'Ctrl+Tab / Ctrl+Shift+Tab'],
    ['⌘1 … ⌘9', 'Ctrl+1 … Ctrl+9'],
    ['(↵ sends, ⇧↵ new line)', '(Enter sends, Shift+Enter new line)'],
    ['⌘⌫', 'Ctrl+Delete'],
    ['no shortcut here', 'no shortcut here'],
  ])('%s → %s', (input, output) => {
    expect(convertShortcuts(input)).toBe(output);
  });
});
