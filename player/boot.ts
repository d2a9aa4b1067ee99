// The boot block: the JSON script element that carries a course (and the page's options) into a
// player document. The only place that knows its tag, its escaping and how it is read back.

export const BOOT_ID = 'mirelto-player-boot';
export const BOOT_OPEN = '<script type="application/json" id="' + BOOT_ID + '">';
export const BOOT_CLOSE = '</script>';
export const NOT_A_PLAYER = 'the template does not look like the course player';

/** The boot record: the parsed boot block. */
export interface BootRecord {
  /** The course; when absent, the page-global `MIRELTO_COURSE` is used. */
  course?: unknown;
  /** The progress scope; default: the course id and version. */
  scope?: string;
  /** First candidate of the automatic language choice. */
  lang?: string;
  /** True makes the page the author's copy. */
  preview?: boolean;
  [name: string]: unknown;
}

/** JSON text that can sit inside a script element: every "<" written as \u003c, so no "</script" can end it. */
export function scriptSafeJson(value: unknown): string {
  return JSON.stringify(value).replace(/</g, '\\u003c');
}

/** The whole boot element for a record. */
export function bootBlock(record: BootRecord): string {
  return BOOT_OPEN + scriptSafeJson(record) + BOOT_CLOSE;
}

/** Where the boot block's text sits in a document (from the end of its opening tag to its closing tag), or null. */
export function bootRange(html: string): { start: number; end: number } | null {
  const open = html.indexOf(BOOT_OPEN);
  if (open < 0) return null;
  const start = open + BOOT_OPEN.length;
  const end = html.indexOf(BOOT_CLOSE, start);
  return end < 0 ? null : { start, end };
}

/** The boot block's text as written, or null when the document has none. */
export function bootText(html: string): string | null {
  const range = bootRange(html);
  return range ? html.slice(range.start, range.end) : null;
}

/** The document with the boot block's text replaced as given (no escaping); throws NOT_A_PLAYER without a boot block. */
export function replaceBootText(html: string, text: string): string {
  const range = bootRange(html);
  if (!range) throw new Error(NOT_A_PLAYER);
  return html.slice(0, range.start) + text + html.slice(range.end);
}

/** The document with the record in its boot block, every "<" escaped; throws NOT_A_PLAYER without a boot block. */
export function writeBoot(html: string, record: BootRecord): string {
  return replaceBootText(html, scriptSafeJson(record));
}

/**
 * A boot text read as a record: anything but an object gives an empty record. A syntax
 * error is thrown with the parser's own message, which the page shows as its load error.
 */
export function parseBoot(text: string): BootRecord {
  const parsed: unknown = JSON.parse(text || '{}');
  return parsed !== null && typeof parsed === 'object' && !Array.isArray(parsed) ? (parsed as BootRecord) : {};
}

/** The boot record of a page (an empty record when the element is missing); throws on a syntax error. */
export function readBoot(doc: Document = document): BootRecord {
  const element = doc.getElementById(BOOT_ID);
  return element ? parseBoot(element.textContent ?? '') : {};
}

/** The boot record of a document's text, or null when it has no boot block; throws on a syntax error. */
export function readBootText(html: string): BootRecord | null {
  const text = bootText(html);
  return text === null ? null : parseBoot(text);
}
