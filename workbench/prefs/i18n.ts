// Text lookup over the interface catalogue: the current language, Portuguese
// fallback, {word} placeholders and the platform's way of writing shortcuts.
import { createStore } from 'zustand/vanilla';
import { en } from './texts/en';
import { pt } from './texts/pt';
import { es } from './texts/es';

export type UiLang = 'pt' | 'en' | 'es';
export const UI_LANGS: readonly UiLang[] = ['pt', 'en', 'es'];

export type TextTable = Readonly<Record<string, string>>;
export const CATALOGUE: Readonly<Record<UiLang, TextTable>> = { pt, en, es };

export type TextParams = Readonly<Record<string, string | number | boolean | null | undefined>>;

export const languageStore = createStore<{ lang: UiLang }>(() => ({ lang: 'pt' }));

export function currentLanguage(): UiLang {
  return languageStore.getState().lang;
}

export function isUiLang(value: unknown): value is UiLang {
  return value === 'pt' || value === 'en' || value === 'es';
}

/** Switches the interface language; unknown codes and the current one change nothing. */
export function applyLanguage(lang: unknown): boolean {
  if (!isUiLang(lang) || lang === currentLanguage()) return false;
  languageStore.setState({ lang });
  if (typeof document !== 'undefined') document.documentElement.lang = lang;
  return true;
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
  const own = CATALOGUE[lang];
  if (Object.prototype.hasOwnProperty.call(own, key)) return own[key];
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
