// The value notation of the checker's messages: how course values, JSON type
// names and lists of names are written inside the fixed English texts.

/** Nesting beyond which lists and objects are written [...] and {...}, so no value can exhaust the stack. */
const MAX_RENDER_DEPTH = 100;

/** One value in the notation: None/True/False, numbers, quoted texts, lists and objects. */
export function render(value: unknown, depth = 0): string {
  if (value === undefined || value === null) return 'None';
  if (value === true) return 'True';
  if (value === false) return 'False';
  if (typeof value === 'number') return renderNumber(value);
  if (typeof value === 'string') return renderText(value);
  if (Array.isArray(value)) {
    if (depth >= MAX_RENDER_DEPTH) return '[...]';
    return '[' + value.map((v) => render(v, depth + 1)).join(', ') + ']';
  }
  if (typeof value === 'object') {
    if (depth >= MAX_RENDER_DEPTH) return '{...}';
    const parts: string[] = [];
    for (const [k, v] of Object.entries(value as Record<string, unknown>)) {
      parts.push(renderText(k) + ': ' + render(v, depth + 1));
    }
    return '{' + parts.join(', ') + '}';
  }
  return renderText(String(value));
}

export function renderNumber(n: number): string {
  if (Number.isNaN(n)) return 'nan';
  if (n === Infinity) return 'inf';
  if (n === -Infinity) return '-inf';
  return String(n);
}

/** A text between quotes: single, or double when it holds a single quote and no double quote. */
export function renderText(text: string): string {
  const quote = text.includes("'") && !text.includes('"') ? '"' : "'";
  let out = quote;
  for (const ch of text) {
    const c = ch.codePointAt(0) as number;
    if (ch === quote || ch === '\\') out += '\\' + ch;
    else if (ch === '\n') out += '\\n';
    else if (ch === '\r') out += '\\r';
    else if (ch === '\t') out += '\\t';
    else if (c < 32 || (c >= 127 && c <= 159)) out += '\\x' + c.toString(16).padStart(2, '0');
    else out += ch;
  }
  return out + quote;
}

/** A list of names, sorted by code units, in the notation: ['and', 'foo']. */
export function renderNames(names: Iterable<string>): string {
  return '[' + [...names].sort(byCodeUnits).map(renderText).join(', ') + ']';
}

export function byCodeUnits(a: string, b: string): number {
  return a < b ? -1 : a > b ? 1 : 0;
}

/** The JSON type name of a value as the messages write it. */
export function typeName(value: unknown): string {
  if (value === undefined || value === null) return 'NoneType';
  if (typeof value === 'boolean') return 'bool';
  if (typeof value === 'number') return Number.isInteger(value) ? 'int' : 'float';
  if (typeof value === 'string') return 'str';
  if (Array.isArray(value)) return 'list';
  return 'dict';
}

/** The text form of a param filled into a template. */
export function paramText(value: string | number): string {
  return typeof value === 'number' ? renderNumber(value) : value;
}

const PLACE = /\{([A-Za-z0-9_]+)\}/g;

/**
 * Fills `{name}` with the param of that name; every other brace text stays as written,
 * so `{lang, text}` and `{{STORAGE: key}}` in a template survive.
 */
export function fillTemplate(template: string, params: Readonly<Record<string, string | number>>): string {
  return template.replace(PLACE, (all, name: string) =>
    Object.prototype.hasOwnProperty.call(params, name) ? paramText(params[name]) : all,
  );
}
