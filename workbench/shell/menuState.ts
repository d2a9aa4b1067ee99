// The menu state sent to the host: interface language, recent files and the
// map languages, sent only when it differs from the last one sent.
import { courseLanguages } from '../../course/model';
import { getHost } from '../host/host';
import { prefsStore, setMenuStateSender } from '../prefs/prefsStore';
import { documentStore } from '../session/documentStore';

let lastSent: string | null = null;

export function menuStateNow(): { lang: string; recent: string[]; map: { langs: string[]; current: string } } {
  const prefs = prefsStore.getState();
  const doc = documentStore.getState();
  return {
    lang: prefs.uiLang,
    recent: prefs.recent,
    map: { langs: doc.course == null ? [] : courseLanguages(doc.course), current: doc.canvasLang },
  };
}

/** Sends the menu state when it changed (or always, when forced); nothing before the preferences are loaded. */
export function sendMenuState(force = false): void {
  if (!prefsStore.getState().loaded) return;
  const state = menuStateNow();
  const key = JSON.stringify(state);
  if (!force && key === lastSent) return;
  lastSent = key;
  try {
    getHost()
      .setMenu(state.lang, state.recent, state.map)
      .catch(() => {});
  } catch {
    // Menu errors are ignored.
  }
}

export function installMenuState(): void {
  setMenuStateSender(() => sendMenuState());
}

export function resetMenuState(): void {
  lastSent = null;
}
