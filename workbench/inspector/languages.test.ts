import { describe, expect, it } from 'vitest';
import { LANGUAGE_NAMES, canAdd, cleanRegion, codeToAdd, languageChips, languageName } from './languages';

describe('language table', () => {
  it('holds 101 codes, each once', () => {
    expect(new Set(LANGUAGE_NAMES.map(([c]) => c)).size).toBe(101);
  });

  it('names by the primary subtag', () => {
    expect(languageName('pt-BR')).toBe('Português');
    expect(languageName('xx')).toBe('?');
  });
});

describe('adding a language', () => {
  it('"por" lists no chip by code but pt by name', () => {
    expect(languageChips('por', '', ['en']).map((c) => c.code)).toEqual(['pt']);
  });

  it('"pt" with region "br" offers pt-BR', () => {
    expect(codeToAdd('pt', 'br')).toBe('pt-BR');
    expect(languageChips('pt', 'br', ['en'])[0]).toEqual({ code: 'pt-BR', name: 'Português', disabled: false });
  });

  it('an empty search lists the first 24 entries; course languages are disabled', () => {
    const chips = languageChips('', '', ['en', 'af']);
    expect(chips).toHaveLength(24);
    expect(chips[0]).toEqual({ code: 'af', name: 'Afrikaans', disabled: true });
  });

  it.each([
    ['fr', ['en'], true],
    ['en', ['en'], false],
    ['FRA', [], false],
    ['pt-br', [], false],
    ['pt-BR', ['pt'], true],
    ['', [], false],
  ])('%j may be added to %j: %s', (code, langs, ok) => {
    expect(canAdd(code as string, langs as string[])).toBe(ok);
  });

  it('the region keeps two ASCII letters', () => {
    expect(cleanRegion('b-r1zé')).toBe('br');
  });
});
