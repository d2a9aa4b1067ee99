// Interface texts of the player in ten languages, and their lookup.
import { pickText } from '../course/model';
import { escapeHtml } from './markdown';
import { UI_BASE, UI_EXTRA, type TextTable } from './texts-data';

export { UI_BASE, UI_EXTRA, type TextTable };

export const UI_TEXTS: Record<string, TextTable> = Object.fromEntries(
  Object.keys(UI_BASE).map((lang) => [lang, { ...UI_BASE[lang], ...(UI_EXTRA[lang] ?? {}) }]),
);

const RTL = ['ar', 'he', 'fa', 'ur'];

function baseOf(code: string): string {
  return code.split('-')[0];
}

export class Texts {
  readonly lang: string;
  readonly dir: 'rtl' | 'ltr';
  private readonly table: TextTable;

  constructor(lang: string) {
    this.lang = typeof lang === 'string' ? lang : 'en';
    const base = baseOf(this.lang).toLowerCase();
    this.table = UI_TEXTS[this.lang] ?? UI_TEXTS[base] ?? UI_TEXTS.en;
    this.dir = RTL.includes(base) ? 'rtl' : 'ltr';
  }

  get(key: string, params?: Record<string, unknown>): string {
    const raw = this.table[key] ?? UI_TEXTS.en[key] ?? key;
    if (!params) return raw;
    return raw.replace(/\{([A-Za-z0-9_]+)\}/g, (whole, name: string) =>
      Object.hasOwn(params, name) ? escapeHtml(params[name]) : whole,
    );
  }

  typeLabel(type: string): string {
    return this.get('type.' + type);
  }

  static escape(value: unknown): string {
    return escapeHtml(value);
  }

  static localize(list: unknown, lang: string): string {
    if (typeof list === 'string') return list;
    if (!Array.isArray(list) || list.length === 0) return '';
    return pickText(list as never, lang);
  }
}
