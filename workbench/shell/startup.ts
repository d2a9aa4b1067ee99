// The start sequence: preferences, menu state, host events, the window's close
// request, the window title, and the files the program was asked to open.
import { getHost } from '../host/host';
import { languageStore } from '../prefs/i18n';
import { loadPrefs } from '../prefs/prefsStore';
import { documentStore } from '../session/documentStore';
import { openCourseFlow, quitFlow, syncWindowTitle } from '../session/flows';
import { installDiskWatch } from '../session/diskWatch';
import { installRecovery, offerRecovery } from '../session/recovery';
import { dispatchMenu } from './menu';
import { installMenuState, sendMenuState } from './menuState';
import { exposeForTests } from './testHooks';

let started = false;
let askedForFiles = false;
let launchSettled: Promise<void> | null = null;

/**
 * Resolves once the launch's own files are open (at once when the start sequence
 * never ran): work the first screen can do without waits for it.
 */
export function afterLaunch(): Promise<void> {
  return launchSettled ?? Promise.resolve();
}
let openQueue: Promise<void> = Promise.resolve();

/** Takes the queued files from the host and opens them one after the other. */
export function openQueuedFiles(): Promise<void> {
  openQueue = openQueue.then(async () => {
    let paths: string[] = [];
    try {
      if (!askedForFiles) performance.mark('mirelto:asking for the opened files');
      askedForFiles = true;
      paths = await getHost().takeOpenedFiles();
    } catch (error) {
      console.warn('opened files unavailable', error);
      return;
    }
    for (const path of Array.isArray(paths) ? paths : []) {
      if (typeof path !== 'string' || path === '') continue;
      try {
        await openCourseFlow(path);
      } catch (error) {
        // One file going wrong never stops the others.
        console.error('open failed', path, error);
      }
    }
  });
  return openQueue;
}

export async function startWorkbench(): Promise<void> {
  if (started) return;
  started = true;
  let settle!: () => void;
  launchSettled = new Promise<void>((resolve) => (settle = resolve));
  try {
    await startSequence();
  } finally {
    settle();
  }
  // What an editor that was killed left unsaved, once the launch's own files are open.
  await offerRecovery();
}

async function startSequence(): Promise<void> {
  const host = getHost();
  exposeForTests();
  installMenuState();
  // The key store can be slow to answer; opening files does not wait for it.
  await loadPrefs({ waitForKey: false });
  performance.mark('mirelto:preferences loaded');
  documentStore.subscribe(() => {
    sendMenuState();
    syncWindowTitle();
  });
  // "Untitled" follows the interface language.
  languageStore.subscribe(() => syncWindowTitle());
  host.onEvent('menu', (payload) => {
    if (typeof payload === 'string') void dispatchMenu(payload);
  });
  host.onEvent('open-file', () => {
    void openQueuedFiles();
  });
  host.onCloseRequested(() => {
    quitFlow().catch((error) => console.error('close request failed', error));
  });
  syncWindowTitle();
  installRecovery();
  installDiskWatch();
  // The checker's worker starts with the first course (its memory is not paid with none open).
  await openQueuedFiles();
}
