// The file flows over the document session: new, open, save, save as, close
// tab, quit, the recent list and the window title.
import { courseDisplayTitle } from '../../course/model';
import { getHost, type Host } from '../host/host';
import { t, currentLanguage } from '../prefs/i18n';
import { addRecent } from '../prefs/prefsStore';
import { ask, confirmDiscard } from './ask';
import { prepareChecker } from './diagnostics';
import { compareDisk, stampOf } from './diskState';
import { newCourse, parseCourseText, saveDialogPath, savesInPlace, serializeCourse, withCourseExtension } from './courseText';
import {
  activateDocument,
  closeDocument,
  dirtyDocuments,
  documentState,
  findDocumentByPath,
  flushPendingEdits,
  openDocument,
  patchDocument,
} from './documentSet';
import { documentStore, docOps, isDirty, type DocState } from './documentStore';
import { hostErrorMessage } from './hostErrors';
import { uiStore } from './uiStore';

const APP_NAME = 'Mirelto Graph Editor';

function host(): Host {
  return getHost();
}

async function showError(message: string, title: string): Promise<void> {
  try {
    await host().message(message, { title, kind: 'error' });
  } catch (error) {
    console.error(title, message, error);
  }
}

/** The tab and window name of a document: file name, else the title, else "Untitled". */
export function displayName(state: Pick<DocState, 'path' | 'course'>, windowsPaths = isWindows()): string {
  if (state.path) {
    const parts = state.path.split(windowsPaths ? /[\\/]/ : /\//);
    const last = parts[parts.length - 1];
    if (last) return last;
  }
  const title = courseDisplayTitle(state.course, '').trim();
  return title === '' ? t('file.untitled') : title;
}

function isWindows(): boolean {
  return typeof navigator !== 'undefined' && (navigator.platform || '').startsWith('Win');
}

export function windowTitle(state: DocState): string {
  if (state.course == null) return APP_NAME;
  return `${isDirty(state) ? '• ' : ''}${displayName(state)} — ${APP_NAME}`;
}

let lastTitle: string | null = null;

/** Sends the window title when it differs from the last one sent. */
export function syncWindowTitle(): void {
  const title = windowTitle(documentStore.getState());
  if (title === lastTitle) return;
  lastTitle = title;
  if (typeof document !== 'undefined') document.title = title;
  host()
    .setWindowTitle(title)
    .catch(() => {});
}

export function resetWindowTitle(): void {
  lastTitle = null;
}

export function newCourseFlow(): string {
  const lang = currentLanguage();
  const course = newCourse(lang, t('file.newTitle'));
  return openDocument(course, { path: null, saved: true });
}

const opening = new Set<string>();

function everyNodePlaced(course: unknown): boolean {
  const nodes = (course as { nodes?: unknown }).nodes;
  if (!Array.isArray(nodes)) return true;
  return nodes.every((n) => {
    if (!n || typeof n !== 'object') return false;
    const node = n as { id?: unknown; position?: { x?: unknown; y?: unknown } };
    const p = node.position;
    return (
      typeof node.id === 'string' &&
      !!p &&
      typeof p === 'object' &&
      typeof p.x === 'number' &&
      Number.isFinite(p.x) &&
      typeof p.y === 'number' &&
      Number.isFinite(p.y)
    );
  });
}

/** Opens a course file (asking for one without a path); resolves to the document id or null. */
export async function openCourseFlow(path?: string | null): Promise<string | null> {
  let target = path ?? null;
  if (!target) {
    try {
      target = await host().openFileDialog({ title: t('file.open') });
    } catch (error) {
      await showError(hostErrorMessage(error), t('file.openFailed'));
      return null;
    }
    if (!target) return null;
  }
  const existing = findDocumentByPath(target);
  if (existing) {
    activateDocument(existing);
    return existing;
  }
  if (opening.has(target)) return null;
  opening.add(target);
  // The checker gets ready while the file is read, so the course's problems follow it closely.
  const checker = prepareChecker().catch((error: unknown) => console.error('the checker could not be loaded', error));
  try {
    let text: string;
    try {
      text = await host().readText(target);
    } catch (error) {
      await showError(hostErrorMessage(error), t('file.openFailed'));
      return null;
    }
    const parsed = parseCourseText(text);
    if (!parsed.ok) {
      let message = t(parsed.messageKey);
      if (parsed.kind === 'notJson' && parsed.position) {
        message += '\n' + t('json.at', { line: parsed.position.line, column: parsed.position.column });
      }
      await showError(message, t('file.openFailed'));
      return null;
    }
    // A second open of the same path may have finished meanwhile.
    const again = findDocumentByPath(target);
    if (again) {
      activateDocument(again);
      return again;
    }
    const [disk] = await Promise.all([stampOf(text), checker]);
    // A second open of the same path may have finished while the text was hashed.
    const racing = findDocumentByPath(target);
    if (racing) {
      activateDocument(racing);
      return racing;
    }
    const id = openDocument(parsed.course, { path: target, style: parsed.style, saved: true, disk });
    uiStore.setState({ inspector: false });
    if (!everyNodePlaced(parsed.course)) docOps.requestLayout();
    await addRecent(target);
    return id;
  } finally {
    opening.delete(target);
  }
}

/** The path the save dialog proposes for a document. */
export function proposedSavePath(state: Pick<DocState, 'path' | 'course'>): string {
  return saveDialogPath(state.path, state.course);
}

export async function saveCourseFlow(saveAs = false, docId?: string | null): Promise<boolean> {
  // Text typed a moment ago in an editor that applies after a pause is saved too.
  flushPendingEdits();
  const id = docId ?? documentStore.getState().docId;
  if (!id) return false;
  const state = documentState(id);
  if (!state || state.course == null) return false;
  const course = state.course;
  const style = state.style;
  let target = state.path;
  if (saveAs || !savesInPlace(target)) {
    let chosen: string | null;
    try {
      chosen = await host().saveFileDialog({ title: t(saveAs ? 'file.saveAs' : 'file.save'), defaultPath: proposedSavePath(state) });
    } catch (error) {
      await showError(hostErrorMessage(error), t('file.saveFailed'));
      return false;
    }
    if (!chosen) return false;
    target = withCourseExtension(chosen);
  }
  // Saving over the document's own file: another program may have changed it since.
  if (target === state.path && state.disk !== null) {
    const answer = await askIfChangedOnDisk(target, state);
    if (answer === 'cancel') return false;
    if (answer === 'saveAs') return saveCourseFlow(true, id);
  }
  const text = serializeCourse(course, style);
  try {
    await host().writeText(target, text);
  } catch (error) {
    await showError(hostErrorMessage(error), t('file.saveFailed'));
    return false;
  }
  const disk = await stampOf(text);
  // The document may have been parked or edited while the file was written.
  if (documentState(id)) patchDocument(id, { path: target, savedCourse: course, disk, diskAlert: null });
  await addRecent(target);
  return true;
}

/** Before a save in place: "overwrite" when the file is as last read or written (or gone), else the author's choice. */
async function askIfChangedOnDisk(path: string, state: DocState): Promise<'overwrite' | 'saveAs' | 'cancel'> {
  let info;
  try {
    info = await host().fileInfo(path);
  } catch {
    // The file cannot be examined; the write itself reports what is wrong.
    return 'overwrite';
  }
  if (compareDisk(state.disk, info) !== 'changed') return 'overwrite';
  const { choice } = await ask({
    title: t('disk.changedTitle'),
    message: t('disk.changedOnSave', { name: displayName(state) }),
    // The focused last choice is the safe one: Enter never overwrites.
    choices: [
      { id: 'overwrite', label: t('disk.overwrite'), danger: true },
      { id: 'cancel', label: t('common.cancel') },
      { id: 'saveAs', label: t('file.saveAs'), primary: true },
    ],
  });
  return choice === 'overwrite' || choice === 'saveAs' ? choice : 'cancel';
}

/** Asks what to do with a document's unsaved changes; true when the caller may go on. */
export async function unsavedQuestion(id: string): Promise<boolean> {
  flushPendingEdits();
  const state = documentState(id);
  if (!state || !isDirty(state)) return true;
  const answer = await confirmDiscard(displayName(state));
  if (answer === 'cancel') return false;
  if (answer === 'discard') return true;
  return saveCourseFlow(false, id);
}

export async function closeTabFlow(docId?: string | null): Promise<boolean> {
  const id = docId ?? documentStore.getState().docId;
  if (!id) return false;
  const state = documentState(id);
  if (!state) return false;
  if (isDirty(state)) {
    activateDocument(id);
    if (!(await unsavedQuestion(id))) return false;
  }
  closeDocument(id);
  return true;
}

// Work to finish before the window goes, once every document was saved or let go
// (the recovery entries are removed: a clean quit leaves none).
const quitCleanups = new Set<() => Promise<void>>();

export function registerQuitCleanup(cleanup: () => Promise<void>): () => void {
  quitCleanups.add(cleanup);
  return () => quitCleanups.delete(cleanup);
}

let quitting = false;

/** The window's close request: closes at once when nothing is dirty, else asks document by document. */
export async function quitFlow(): Promise<boolean> {
  if (quitting) return false;
  quitting = true;
  try {
    flushPendingEdits();
    for (const id of dirtyDocuments()) {
      activateDocument(id);
      if (!(await unsavedQuestion(id))) return false;
    }
    for (const cleanup of [...quitCleanups]) {
      await cleanup().catch((error) => console.error('quit cleanup failed', error));
    }
    await host()
      .destroyWindow()
      .catch(() => {});
    return true;
  } finally {
    quitting = false;
  }
}
