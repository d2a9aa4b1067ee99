// Text lookup over the interface catalogue: the current language, Portuguese
// fallback, {word} placeholders and the platform's way of writing shortcuts.
import { createStore } from 'zustand/vanilla';
import { pt } from './texts/pt';

export type UiLang = 'pt' | 'en' | 'es';
export const UI_LANGS: readonly UiLang[] = ['pt', 'en', 'es'];

export type TextTable = Readonly<Record<string, string>>;

// Portuguese is the first language and the fallback, so it comes with the page;
// the others load when they are chosen (a few milliseconds from the host's files).
const loaded: Partial<Record<UiLang, TextTable>> = { pt };
const LOADERS: Record<Exclude<UiLang, 'pt'>, () => Promise<TextTable>> = {
  en: () => import('./texts/en').then((m) => m.en),
  es: () => import('./texts/es').then((m) => m.es),
};
const loading = new Map<UiLang, Promise<TextTable>>();

/** The catalogue of a language, loading it the first time. */
export function loadCatalogue(lang: UiLang): Promise<TextTable> {
  const table = loaded[lang];
  if (table) return Promise.resolve(table);
  let pending = loading.get(lang);
  if (!pending) {
    pending = LOADERS[lang as Exclude<UiLang, 'pt'>]().then(
      (t) => {
        loaded[lang] = t;
        return t;
      },
      (error: unknown) => {
        loading.delete(lang); // a later choice of the language tries again
        throw error;
      },
    );
    loading.set(lang, pending);
  }
  return pending;
}

/** The catalogue of a language if it is loaded. */
export function catalogueOf(lang: UiLang): TextTable | undefined {
  return loaded[lang];
}

/** Loads every language's catalogue ahead of a likely change (the preferences dialog is open). */
export function preloadCatalogues(): Promise<void> {
  return Promise.all(UI_LANGS.map((lang) => loadCatalogue(lang))).then(
    () => undefined,
    (error: unknown) => console.warn('interface texts not loaded', error),
  );
}

export type TextParams = Readonly<Record<string, string | number | boolean | null | undefined>>;

export const languageStore = createStore<{ lang: UiLang }>(() => ({ lang: 'pt' }));

export function currentLanguage(): UiLang {
  return languageStore.getState().lang;
}

export function isUiLang(value: unknown): value is UiLang {
  return value === 'pt' || value === 'en' || value === 'es';
}

// The language last asked for: shown at once when its texts are loaded, else once they are.
let wanted: UiLang = 'pt';
let settled: Promise<void> = Promise.resolve();

function show(lang: UiLang): void {
  languageStore.setState({ lang });
  if (typeof document !== 'undefined') document.documentElement.lang = lang;
}

/**
 * Switches the interface language; unknown codes and the current one change nothing.
 * A language whose texts are not loaded yet shows once they are (`languageSettled`).
 */
export function applyLanguage(lang: unknown): boolean {
  if (!isUiLang(lang) || lang === wanted) return false;
  wanted = lang;
  if (loaded[lang]) {
    show(lang);
    settled = Promise.resolve();
    return true;
  }
  settled = loadCatalogue(lang).then(
    () => {
      if (wanted === lang) show(lang);
    },
    (error: unknown) => {
      // The texts could not be read: the interface stays in the language it shows.
      console.error('interface texts not loaded', lang, error);
      if (wanted === lang) wanted = currentLanguage();
    },
  );
  return true;
}

/** Resolves once the language last asked for shows (or could not be loaded). */
export function languageSettled(): Promise<void> {
  return settled;
}

// Shortcut symbols are kept on other platforms; Windows and Linux spell them out.
let spellShortcuts: boolean | null = null;

function platformName(): string {
  if (typeof navigator === 'undefined') return '';
  const nav = navigator as Navigator & { userAgentData?: { platform?: string } };
  return nav.platform || nav.userAgentData?.platform || '';
}

export function setShortcutSpelling(on: boolean | null): void {
  spellShortcuts = on;
}

export function spellsShortcuts(): boolean {
  if (spellShortcuts !== null) return spellShortcuts;
  const p = platformName();
  return p.startsWith('Win') || p.startsWith('Linux');
}

const MODIFIERS = '⌃⌘⌥⇧';
const KEY_NAMES: Record<string, string> = { '⇥': 'Tab', '↵': 'Enter', '⌫': 'Delete' };
const SHORTCUT_RE = /([⌃⌘⌥⇧]+)([\s\S])|[⇥↵⌫]/gu;

/** Writes ⇧⌘L as Ctrl+Shift+L, ⌃⇧⇥ as Ctrl+Shift+Tab and ⌫ as Delete. */
export function convertShortcuts(text: string): string {
  if (!/[⌃⌘⌥⇧⇥↵⌫]/u.test(text)) return text;
  return text.replace(SHORTCUT_RE, (whole: string, mods: string | undefined, key: string | undefined) => {
    if (mods === undefined || key === undefined) return KEY_NAMES[whole] ?? whole;
    if (MODIFIERS.includes(key)) return whole;
    const names: string[] = [];
    if (mods.includes('⌃') || mods.includes('⌘')) names.push('Ctrl');
    if (mods.includes('⌥')) names.push('Alt');
    if (mods.includes('⇧')) names.push('Shift');
    names.push(KEY_NAMES[key] ?? key);
    return names.join('+');
  });
}

export function displayShortcut(text: string): string {
  return spellsShortcuts() ? convertShortcuts(text) : text;
}

export function fillPlaceholders(text: string, params?: TextParams): string {
  if (!params) return text;
  return text.replace(/\{([A-Za-z0-9_]+)\}/g, (whole, word: string) =>
    Object.prototype.hasOwnProperty.call(params, word) && params[word] !== undefined
      ? String(params[word])
      : whole,
  );
}

function rawText(key: string, lang: UiLang): string | undefined {
  const own = loaded[lang];
  if (own && Object.prototype.hasOwnProperty.call(own, key)) return own[key];
  if (Object.prototype.hasOwnProperty.call(pt, key)) return pt[key];
  return undefined;
}

/** The text of a key in the current language (else Portuguese, else the key), filled and platform-spelled. */
export function t(key: string, params?: TextParams, lang: UiLang = currentLanguage()): string {
  const raw = rawText(key, lang) ?? key;
  return displayShortcut(fillPlaceholders(raw, params));
}

/** Whether the current language or Portuguese holds the key. */
export function hasText(key: string, lang: UiLang = currentLanguage()): boolean {
  return rawText(key, lang) !== undefined;
}

/** Lookup for the checker's display functions: undefined when the key is missing. */
export function lookupText(key: string, params?: TextParams): string | undefined {
  return hasText(key) ? t(key, params) : undefined;
}
