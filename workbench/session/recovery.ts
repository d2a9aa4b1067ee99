// Unsaved work kept for recovery: a short while after the last change (never on the
// keystroke itself) every document with unsaved changes is written to this editor's
// recovery entries through the host; saving or closing a document removes its entry,
// and a clean quit removes them all. On start, entries left by an editor that is no
// longer running are offered back.
import { getHost } from '../host/host';
import { currentLanguage, t } from '../prefs/i18n';
import { ask } from './ask';
import { parseCourseText, serializeCourse, type FileStyle } from './courseText';
import { closeDocument, documentSet, documentState, findDocumentByPath, onDocumentClosed, openDocument } from './documentSet';
import { documentStore, isDirty, type DocState } from './documentStore';
import type { DiskStamp } from './diskState';
import { displayName, registerQuitCleanup } from './flows';
import { hostErrorMessage } from './hostErrors';
import { notify } from './notices';

export const RECOVERY_DELAY_MS = 2000;
const ENTRY_VERSION = 1;

/**
 * One recovery entry: a first line with where the course belongs, its name and
 * when it was kept (JSON), then the course text in the file's style as it stands,
 * so the text is never escaped a second time.
 */
export interface RecoveryHeader {
  version: number;
  path: string | null;
  name: string;
  time: string;
}

export function entryText(state: Pick<DocState, 'course' | 'style' | 'path'>, name: string, now = new Date()): string {
  const header: RecoveryHeader = { version: ENTRY_VERSION, path: state.path, name, time: now.toISOString() };
  return JSON.stringify(header) + '\n' + serializeCourse(state.course, state.style);
}

export type ReadEntry =
  | { ok: true; path: string | null; name: string; time: string; course: unknown; style: FileStyle }
  | { ok: false; reason: string };

/** Reads an entry's text; anything that is not an entry holding a course says why. */
export function readEntry(text: string): ReadEntry {
  const newline = text.indexOf('\n');
  let header: Partial<RecoveryHeader> | null = null;
  try {
    header = newline < 0 ? null : (JSON.parse(text.slice(0, newline)) as Partial<RecoveryHeader> | null);
  } catch {
    header = null;
  }
  if (!header || typeof header !== 'object' || header.version !== ENTRY_VERSION) {
    return { ok: false, reason: t('recovery.damaged') };
  }
  const parsed = parseCourseText(text.slice(newline + 1));
  if (!parsed.ok) return { ok: false, reason: t(parsed.messageKey) };
  const path = typeof header.path === 'string' && header.path !== '' ? header.path : null;
  const name = typeof header.name === 'string' && header.name.trim() !== '' ? header.name : t('file.untitled');
  const time = typeof header.time === 'string' ? header.time : '';
  return { ok: true, path, name, time, course: parsed.course, style: parsed.style };
}

// Which course each entry holds, by document id, as last written.
const written = new Map<string, unknown>();
let timer: ReturnType<typeof setTimeout> | null = null;
let disabled = false;
let chain: Promise<void> = Promise.resolve();

function disable(error: unknown): void {
  if (disabled) return;
  disabled = true;
  if (timer !== null) clearTimeout(timer);
  timer = null;
  notify(t('recovery.disabled', { reason: hostErrorMessage(error) }), 'warning');
}

function schedule(): void {
  if (disabled) return;
  if (timer !== null) clearTimeout(timer);
  timer = setTimeout(() => {
    timer = null;
    void writeRecoveryNow();
  }, RECOVERY_DELAY_MS);
}

function removeEntry(id: string): Promise<void> {
  written.delete(id);
  return getHost()
    .recoveryRemove(id)
    .then(
      () => undefined,
      (error) => console.warn('recovery entry not removed', id, error),
    );
}

async function writePass(): Promise<void> {
  const order = documentSet.getState().order;
  for (const id of order) {
    if (disabled) return;
    const state = documentState(id);
    if (!state || state.course == null) continue;
    if (isDirty(state)) {
      if (written.get(id) === state.course) continue;
      const course = state.course;
      try {
        await getHost().recoveryWrite(id, entryText(state, displayName(state)));
      } catch (error) {
        disable(error);
        return;
      }
      written.set(id, course);
    } else if (written.has(id)) {
      await removeEntry(id);
    }
  }
  for (const id of [...written.keys()]) {
    if (!order.includes(id)) await removeEntry(id);
  }
}

/** Writes the entries that are behind now (one pass at a time, in order). */
export function writeRecoveryNow(): Promise<void> {
  chain = chain.then(writePass, writePass);
  return chain;
}

/** Removes every entry of this editor (a clean quit). */
export function clearRecovery(): Promise<void> {
  if (timer !== null) clearTimeout(timer);
  timer = null;
  chain = chain.then(async () => {
    for (const id of [...written.keys()]) await removeEntry(id);
  });
  return chain;
}

let uninstall: (() => void) | null = null;

export function installRecovery(): () => void {
  if (uninstall) return uninstall;
  const offStore = documentStore.subscribe((s, prev) => {
    if (s.course === prev.course && s.savedCourse === prev.savedCourse && s.docId === prev.docId) return;
    // A save (or undo back to the saved course) removes the entry at once; edits wait
    // for the pause. Whether there is an entry is asked when this removal's turn
    // comes: a write already under way may add one meanwhile.
    if (s.docId !== null && s.docId === prev.docId && !isDirty(s)) {
      const id = s.docId;
      chain = chain.then(() => {
        const now = documentState(id);
        if (written.has(id) && (!now || !isDirty(now))) return removeEntry(id);
      });
    }
    if (s.course !== prev.course) schedule();
  });
  const offClosed = onDocumentClosed((id) => {
    if (id && written.has(id)) chain = chain.then(() => removeEntry(id));
  });
  const offQuit = registerQuitCleanup(clearRecovery);
  uninstall = () => {
    offStore();
    offClosed();
    offQuit();
    if (timer !== null) clearTimeout(timer);
    timer = null;
    uninstall = null;
  };
  return uninstall;
}

/** Forgets the session's recovery state (tests). */
export function resetRecovery(): void {
  uninstall?.();
  written.clear();
  disabled = false;
  chain = Promise.resolve();
}

function when(time: string): string {
  const date = new Date(time);
  return Number.isNaN(date.getTime()) ? '' : date.toLocaleString(currentLanguage());
}

type Good = Extract<ReadEntry, { ok: true }> & { key: string };

async function restoreOne(found: Good): Promise<void> {
  let path = found.path;
  if (path) {
    const open = findDocumentByPath(path);
    const state = open ? documentState(open) : undefined;
    if (open && state && !isDirty(state)) closeDocument(open);
    else if (open) path = null;
  }
  // Save writes the restored course over its file without asking: restoring was the author's choice.
  let disk: DiskStamp | null = null;
  if (path) {
    try {
      const info = await getHost().fileInfo(path);
      if (info) disk = { sha256: info.sha256, size: info.size };
    } catch {
      disk = null;
    }
  }
  openDocument(found.course, { path, style: found.style, saved: false, disk });
  await writeRecoveryNow();
  // The old entry goes only once this editor keeps the work itself.
  if (disabled) return;
  await getHost()
    .recoveryDiscard(found.key)
    .catch((error) => console.warn('recovery entry not discarded', found.key, error));
}

/** Offers back what an editor that is gone left unsaved: "Restore" or "Discard"; closing the question keeps it for next time. */
export async function offerRecovery(): Promise<void> {
  let found;
  try {
    found = await getHost().recoveryList();
  } catch (error) {
    console.warn('recovery entries unavailable', error);
    return;
  }
  if (!Array.isArray(found) || found.length === 0) return;
  const good: Good[] = [];
  const bad: string[] = [];
  for (const item of found) {
    if (!item || typeof item.key !== 'string') continue;
    const read = typeof item.text === 'string' ? readEntry(item.text) : { ok: false as const, reason: item.error ?? '' };
    if (read.ok) good.push({ ...read, key: item.key });
    else bad.push(`• ${item.key}: ${read.reason}`);
  }
  const unreadable = bad.length ? t('recovery.unreadable', { list: bad.join('\n') }) : '';
  if (good.length === 0) {
    if (unreadable) {
      await ask({ title: t('recovery.title'), message: unreadable, choices: [{ id: 'ok', label: t('common.ok'), primary: true }] });
    }
    return;
  }
  const list = good.map((g) => `• ${g.name}${g.path ? ` — ${g.path}` : ''}${when(g.time) ? ` (${when(g.time)})` : ''}`).join('\n');
  const { choice } = await ask({
    title: t('recovery.title'),
    message: t('recovery.message', { list }) + (unreadable ? '\n\n' + unreadable : ''),
    choices: [
      { id: 'discard', label: t('recovery.discard'), danger: true },
      { id: 'restore', label: t('recovery.restore'), primary: true },
    ],
  });
  if (choice === 'restore') {
    for (const g of good) await restoreOne(g);
  } else if (choice === 'discard') {
    for (const g of good) {
      await getHost()
        .recoveryDiscard(g.key)
        .catch((error) => console.warn('recovery entry not discarded', g.key, error));
    }
  }
}
