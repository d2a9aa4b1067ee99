// The course-languages dialog's pure side: the language name table (each language
// in its own name), the code to add from search and region, and the chips.
import { LANG_CODE_RE, baseLanguage } from '../../course/model';

export const LANGUAGE_NAMES: readonly (readonly [string, string])[] = [
  ["af", "Afrikaans"],
  ["am", "Amharic"],
  ["ar", "العربية"],
  ["az", "Azərbaycan"],
  ["be", "Беларуская"],
  ["bg", "Български"],
  ["bn", "বাংলা"],
  ["bs", "Bosanski"],
  ["ca", "Català"],
  ["cs", "Čeština"],
  ["cy", "Cymraeg"],
  ["da", "Dansk"],
  ["de", "Deutsch"],
  ["el", "Ελληνικά"],
  ["en", "English"],
  ["eo", "Esperanto"],
  ["es", "Español"],
  ["et", "Eesti"],
  ["eu", "Euskara"],
  ["fa", "فارسی"],
  ["fi", "Suomi"],
  ["fr", "Français"],
  ["ga", "Gaeilge"],
  ["gl", "Galego"],
  ["gu", "ગુજરાતી"],
  ["ha", "Hausa"],
  ["he", "עברית"],
  ["hi", "हिन्दी"],
  ["hr", "Hrvatski"],
  ["ht", "Kreyòl"],
  ["hu", "Magyar"],
  ["hy", "Հայերեն"],
  ["id", "Bahasa Indonesia"],
  ["ig", "Igbo"],
  ["is", "Íslenska"],
  ["it", "Italiano"],
  ["ja", "日本語"],
  ["jv", "Jawa"],
  ["ka", "ქართული"],
  ["kk", "Қазақ"],
  ["km", "ខ្មែរ"],
  ["kn", "ಕನ್ನಡ"],
  ["ko", "한국어"],
  ["ku", "Kurdî"],
  ["ky", "Кыргызча"],
  ["la", "Latina"],
  ["lo", "ລາວ"],
  ["lt", "Lietuvių"],
  ["lv", "Latviešu"],
  ["mg", "Malagasy"],
  ["mi", "Māori"],
  ["mk", "Македонски"],
  ["ml", "മലയാളം"],
  ["mn", "Монгол"],
  ["mr", "मराठी"],
  ["ms", "Melayu"],
  ["mt", "Malti"],
  ["my", "မြန်မာ"],
  ["ne", "नेपाली"],
  ["nl", "Nederlands"],
  ["no", "Norsk"],
  ["ny", "Chichewa"],
  ["pa", "ਪੰਜਾਬੀ"],
  ["pl", "Polski"],
  ["ps", "پښتو"],
  ["pt", "Português"],
  ["qu", "Runa Simi"],
  ["ro", "Română"],
  ["ru", "Русский"],
  ["rw", "Kinyarwanda"],
  ["sd", "سنڌي"],
  ["si", "සිංහල"],
  ["sk", "Slovenčina"],
  ["sl", "Slovenščina"],
  ["sm", "Samoa"],
  ["sn", "Shona"],
  ["so", "Soomaali"],
  ["sq", "Shqip"],
  ["sr", "Српски"],
  ["st", "Sesotho"],
  ["su", "Sunda"],
  ["sv", "Svenska"],
  ["sw", "Kiswahili"],
  ["ta", "தமிழ்"],
  ["te", "తెలుగు"],
  ["tg", "Тоҷикӣ"],
  ["th", "ไทย"],
  ["tk", "Türkmen"],
  ["tl", "Tagalog"],
  ["tr", "Türkçe"],
  ["tt", "Татар"],
  ["ug", "ئۇيغۇرچە"],
  ["uk", "Українська"],
  ["ur", "اردو"],
  ["uz", "Oʻzbek"],
  ["vi", "Tiếng Việt"],
  ["xh", "isiXhosa"],
  ["yi", "ייִדיש"],
  ["yo", "Yorùbá"],
  ["zh", "中文"],
  ["zu", "isiZulu"],
];

const NAMES = new Map(LANGUAGE_NAMES);

/** The name of a code's primary subtag, "?" when unknown. */
export function languageName(code: string): string {
  return NAMES.get(baseLanguage(code)) ?? '?';
}

/** Region input: at most two ASCII letters, anything else dropped. */
export function cleanRegion(text: string): string {
  return text.replace(/[^A-Za-z]/g, '').slice(0, 2);
}

/** The code to add: the search in lower case, then "-" and the region in upper case when one is typed. */
export function codeToAdd(search: string, region: string): string {
  const r = cleanRegion(region).toUpperCase();
  const base = search.trim().toLowerCase();
  return r ? `${base}-${r}` : base;
}

/** Whether a code may be added: it matches the pattern and is not yet a course language. */
export function canAdd(code: string, languages: readonly string[]): boolean {
  return LANG_CODE_RE.test(code) && !languages.includes(code);
}

export const MAX_CHIPS = 24;

export interface Chip {
  code: string;
  name: string;
  disabled: boolean;
}

/** The table entries whose code starts with the search or whose name contains it, in table order, at most 24. */
export function languageChips(search: string, region: string, languages: readonly string[]): Chip[] {
  const q = search.trim().toLowerCase();
  const r = cleanRegion(region).toUpperCase();
  const out: Chip[] = [];
  for (const [base, name] of LANGUAGE_NAMES) {
    if (q !== '' && !base.startsWith(q) && !name.toLowerCase().includes(q)) continue;
    const code = r ? `${base}-${r}` : base;
    out.push({ code, name, disabled: !canAdd(code, languages) });
    if (out.length === MAX_CHIPS) break;
  }
  return out;
}
