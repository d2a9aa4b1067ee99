// The standalone player document: the template with a course in its boot block, its title and language set.
import { courseDisplayTitle, sourceLanguage } from '../course/model';

export const BOOT_TAG = '<script type="application/json" id="mirelto-player-boot">';
export const NOT_A_PLAYER = 'the template does not look like the course player';

export interface BootOptions {
  preview?: boolean;
  scope?: string;
  lang?: string;
  [name: string]: unknown;
}

/** JSON text that can sit inside a script element: every "<" written as \u003c. */
export function scriptSafeJson(value: unknown): string {
  return JSON.stringify(value).replace(/</g, '\\u003c');
}

function escapeAttr(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

/**
 * The player document for a course: the boot block holds the course then the options,
 * the title is the course title, the document language its source language.
 */
export function buildPlayerDocument(template: string, course: unknown, options: BootOptions = { preview: true }): string {
  const open = template.indexOf(BOOT_TAG);
  const close = open < 0 ? -1 : template.indexOf('</script>', open + BOOT_TAG.length);
  if (open < 0 || close < 0) throw new Error(NOT_A_PLAYER);
  const boot = scriptSafeJson({ course, ...options });
  let html = template.slice(0, open + BOOT_TAG.length) + boot + template.slice(close);
  const titleAt = html.indexOf('<title>');
  if (titleAt >= 0) {
    const titleEnd = html.indexOf('</title>', titleAt);
    if (titleEnd >= 0 && titleEnd < open) {
      const title = escapeAttr(courseDisplayTitle(course, 'Course'));
      html = html.slice(0, titleAt) + '<title>' + title + html.slice(titleEnd);
    }
  }
  const lang = sourceLanguage(course);
  if (lang !== '') {
    html = html.replace(/<html lang=("[^"]*"|'[^']*')/, () => '<html lang="' + escapeAttr(lang) + '"');
  }
  return html;
}

