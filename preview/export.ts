// Export of a standalone player: the template with the course in its boot block, written where the author chooses.
import { buildPlayerDocument } from './exportDocument';
import { suggestedName } from '../course/fileNames';
import type { FileFilter, Host } from '../workbench/host/host';
import { hostErrorMessage } from '../workbench/session/hostErrors';

export { buildPlayerDocument, NOT_A_PLAYER, type BootOptions } from './exportDocument';

export const HTML_FILTER: FileFilter = { name: 'HTML', extensions: ['html'] };

/** The file name proposed for the exported player of a document. */
export function exportFileName(path: string | null | undefined, course: unknown): string {
  if (typeof path === 'string' && path !== '') {
    const m = /^(.*?)(-course)?\.(mgf|json)$/i.exec(path);
    return (m ? m[1] : path) + '-player.html';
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
