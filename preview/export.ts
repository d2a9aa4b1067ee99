// Export of a standalone player: the template with the course in its boot block, written where the author chooses.
import { courseDisplayTitle, sourceLanguage } from '../course/model';
import { suggestedName } from '../course/fileNames';
import type { FileFilter, Host } from '../workbench/host/host';
import { hostErrorMessage } from '../workbench/session/hostErrors';

export const BOOT_TAG = '<script type="application/json" id="mirelto-player-boot">';
export const NOT_A_PLAYER = 'the template does not look like the course player';
export const HTML_FILTER: FileFilter = { name: 'HTML', extensions: ['html'] };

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

/** The file name proposed for the exported player of a document. */
export function exportFileName(path: string | null | undefined, course: unknown): string {
  if (typeof path === 'string' && path !== '') {
    const stem = path.replace(/\.(mgf|json)$/i, '').replace(/-course$/, '');
    return stem + '-player.html';
  }
  return suggestedName(course) + '-player.html';
}

export interface ExportRequest {
  /** The document's current course, unsaved changes included; nothing happens without one. */
  course: unknown;
  /** The document's path, or null when it was never saved. */
  path: string | null | undefined;
  host: Pick<Host, 'saveFileDialog' | 'writeText' | 'message'>;
  /** The player template text. */
  template: string;
  /** Interface text lookup (for "Could not save"). */
  text: (key: string) => string;
  /** Turns a host failure into interface text; the session's mapping by default. */
  errorText?: (error: unknown) => string;
}

export type ExportOutcome = { status: 'written'; path: string } | { status: 'cancelled' } | { status: 'failed'; error: string } | { status: 'no-course' };

/** Writes the open course as a standalone player file of the author's choice. Never throws. */
export async function exportPlayer(request: ExportRequest): Promise<ExportOutcome> {
  const { course, host } = request;
  if (course === null || course === undefined) return { status: 'no-course' };
  const describe = request.errorText ?? hostErrorMessage;
  const fail = async (error: unknown): Promise<ExportOutcome> => {
    const message = describe(error);
    try {
      await host.message(message, { title: request.text('file.saveFailed'), kind: 'error' });
    } catch {
      // The error box itself failed; the outcome still says what happened.
    }
    return { status: 'failed', error: message };
  };
  let html: string;
  try {
    html = buildPlayerDocument(request.template, course, { preview: true });
  } catch (error) {
    return fail(error);
  }
  let target: string | null;
  try {
    target = await host.saveFileDialog({ defaultPath: exportFileName(request.path, course), filters: [HTML_FILTER] });
  } catch (error) {
    return fail(error);
  }
  if (target === null || target === undefined || target === '') return { status: 'cancelled' };
  try {
    await host.writeText(target, html);
  } catch (error) {
    return fail(error);
  }
  return { status: 'written', path: target };
}
