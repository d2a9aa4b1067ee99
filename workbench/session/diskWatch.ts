// Files changed by someone else: when a document comes on screen (its tab, or the
// window regaining focus), its file is compared with what this editor last read or
// wrote. A clean document is read again; one with unsaved edits gets a bar that
// offers to reload or keep editing; a file that is gone is reported in the same bar.
import { getHost } from '../host/host';
import { t } from '../prefs/i18n';
import { parseCourseText } from './courseText';
import { activateDocument, documentState, onDocumentSwitch, patchDocument } from './documentSet';
import { documentStore, docOps, isDirty } from './documentStore';
import { compareDisk, stampOf } from './diskState';
import { hostErrorMessage, KeyedError } from './hostErrors';

const checking = new Set<string>();

/** Compares the document's file with its stamp and acts on the difference. */
export async function checkDocumentOnDisk(id: string): Promise<void> {
  const state = documentState(id);
  if (!state || !state.path || state.disk === null || checking.has(id)) return;
  checking.add(id);
  try {
    const path = state.path;
    let info;
    try {
      info = await getHost().fileInfo(path);
    } catch (error) {
      console.warn('file state unavailable', path, error);
      return;
    }
    const now = documentState(id);
    if (!now || now.path !== path) return;
    const found = compareDisk(now.disk, info);
    if (found === 'same') {
      if (now.diskAlert && now.diskAlert.kind !== 'reloaded') patchDocument(id, { diskAlert: null });
      return;
    }
    if (found === 'missing') {
      if (now.diskAlert?.kind !== 'missing') patchDocument(id, { diskAlert: { kind: 'missing' } });
      return;
    }
    const sha256 = info!.sha256;
    if (isDirty(now)) {
      // Asked once for this state of the file; "Keep editing" is remembered.
      if (now.diskAlert?.kind === 'changed' && now.diskAlert.sha256 === sha256) return;
      if (dismissed.get(id) === sha256) return;
      patchDocument(id, { diskAlert: { kind: 'changed', sha256 } });
      return;
    }
    await reloadFromDisk(id);
  } finally {
    checking.delete(id);
  }
}

const dismissed = new Map<string, string>();

/** "Keep editing": the bar goes until the file changes again; Save still asks before overwriting. */
export function keepEditing(id: string): void {
  const alert = documentState(id)?.diskAlert;
  if (alert?.kind === 'changed') dismissed.set(id, alert.sha256);
  patchDocument(id, { diskAlert: null });
}

export function dismissDiskAlert(id: string): void {
  patchDocument(id, { diskAlert: null });
}

/**
 * Reads the document's file again and makes it the document's course, as one undo
 * step; unsaved edits are lost (the author chose so, or there were none).
 * Text that is not a course leaves the document as it is and says why.
 */
export async function reloadFromDisk(id: string): Promise<void> {
  const state = documentState(id);
  if (!state?.path) return;
  const path = state.path;
  let text: string;
  try {
    text = await getHost().readText(path);
  } catch (error) {
    throw new KeyedError('disk.reloadFailed', { reason: hostErrorMessage(error) });
  }
  const parsed = parseCourseText(text);
  if (!parsed.ok) {
    let reason = t(parsed.messageKey);
    if (parsed.kind === 'notJson' && parsed.position) {
      reason += ' ' + t('json.at', { line: parsed.position.line, column: parsed.position.column });
    }
    throw new KeyedError('disk.reloadFailed', { reason });
  }
  const disk = await stampOf(text);
  if (documentState(id)?.path !== path) return;
  activateDocument(id);
  if (documentStore.getState().docId !== id) return;
  docOps.replace(parsed.course, 'reload');
  const course = documentStore.getState().course;
  dismissed.delete(id);
  patchDocument(id, { savedCourse: course, style: parsed.style, disk, diskAlert: { kind: 'reloaded' } });
}

let installed: (() => void) | null = null;

/** Checks the document that comes on screen, and the live one when the window regains focus. */
export function installDiskWatch(): () => void {
  if (installed) return installed;
  const offSwitch = onDocumentSwitch((id) => {
    if (id) void checkDocumentOnDisk(id);
  });
  const onFocus = () => {
    const id = documentStore.getState().docId;
    if (id) void checkDocumentOnDisk(id);
  };
  if (typeof window !== 'undefined') window.addEventListener('focus', onFocus);
  installed = () => {
    offSwitch();
    if (typeof window !== 'undefined') window.removeEventListener('focus', onFocus);
    installed = null;
  };
  return installed;
}
