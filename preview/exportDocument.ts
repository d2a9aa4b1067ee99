// The standalone player document: the template with a course in its boot block, its title and language set.
import { courseDisplayTitle, sourceLanguage } from '../course/model';
import { bootRange, writeBoot, NOT_A_PLAYER, type BootRecord } from '../player/boot';

export { NOT_A_PLAYER };

/** The options the boot block carries beside the course. */
export type BootOptions = Omit<BootRecord, 'course'>;

function escapeAttr(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

/**
 * The player document for a course: the boot block holds the course then the options,
 * the title is the course title, the document language its source language.
 */
export function buildPlayerDocument(template: string, course: unknown, options: BootOptions = { preview: true }): string {
  let html = writeBoot(template, { course, ...options });
  const open = bootRange(html)!.start;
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
