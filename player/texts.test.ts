import { describe, expect, it } from 'vitest';
import { Texts, UI_BASE, UI_EXTRA, UI_TEXTS } from './texts';

const LANGS = ['en', 'pt', 'es', 'fr', 'de', 'it', 'ru', 'zh', 'hi', 'ar'];
const placeholders = (text: string) => (text.match(/\{[a-z]+\}/gi) ?? []).sort();

describe('interface texts', () => {
  it('has the ten languages in both layers', () => {
    expect(Object.keys(UI_BASE)).toEqual(LANGS);
    expect(Object.keys(UI_EXTRA)).toEqual(LANGS);
  });

  it.each(LANGS)('%s translates every key with the same placeholders', (lang) => {
    const english = UI_TEXTS.en;
    expect(Object.keys(UI_TEXTS[lang]).sort()).toEqual(Object.keys(english).sort());
    for (const [key, text] of Object.entries(english)) {
      expect(UI_TEXTS[lang][key].trim(), `${lang}.${key}`).not.toBe('');
      expect(placeholders(UI_TEXTS[lang][key]), `${lang}.${key}`).toEqual(placeholders(text));
    }
  });

  it('holds the fixed English wording the pages rely on', () => {
    const en = new Texts('en');
    expect(en.get('aiUnavailable')).toBe(
      '⚠️ This step is written by artificial intelligence, which this copy of the course cannot reach. Go on to the next step.',
    );
    expect(en.typeLabel('dynamic-html')).toBe('Made for you');
    expect(en.get('judgeExport')).toBe('Download the request');
  });
});

describe('Texts', () => {
  it.each([
    ['pt-BR', 'Começar', 'ltr'],
    ['xx', 'Start', 'ltr'],
    ['ar-EG', 'ابدأ', 'rtl'],
    ['fa', 'Start', 'rtl'],
  ])('%s picks its table and direction', (lang, start, dir) => {
    const texts = new Texts(lang);
    expect(texts.lang).toBe(lang);
    expect(texts.get('welcomeStart')).toBe(start);
    expect(texts.dir).toBe(dir);
  });

  it('fills named placeholders with escaped values and leaves the others', () => {
    const en = new Texts('en');
    expect(en.get('wordCount', { count: 3 })).toBe('3 words');
    expect(en.get('wordCount', { count: '<b>' })).toBe('&lt;b&gt; words');
    expect(en.get('wordCount', { other: 1 })).toBe('{count} words');
    expect(en.get('no.such.key')).toBe('no.such.key');
  });

  it('escapes the five characters and treats a missing value as empty', () => {
    expect(Texts.escape(`<a href="x">'&'</a>`)).toBe('&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;');
    expect(Texts.escape(undefined)).toBe('');
    expect(Texts.escape(0)).toBe('0');
  });

  it.each([
    ['plain text', 'as is', 'pt-BR', 'as is'],
    ['not a list', 42, 'en', ''],
    ['empty list', [], 'en', ''],
    ['exact code', [{ lang: 'pt', text: 'pt' }, { lang: 'pt-BR', text: 'br' }], 'pt-BR', 'br'],
    ['same base', [{ lang: 'en', text: 'en' }, { lang: 'pt', text: 'pt' }], 'pt-BR', 'pt'],
    ['first entry', [{ lang: 'en', text: 'en' }], 'fr', 'en'],
    ['missing text', [{ lang: 'en' }], 'en', ''],
  ])('localize: %s', (_name, list, lang, expected) => {
    expect(Texts.localize(list, lang)).toBe(expected);
  });
});
