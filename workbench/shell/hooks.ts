// React bindings over the workbench's stores.
import { useStore } from 'zustand';
import { languageStore, t } from '../prefs/i18n';
import { prefsStore, type PrefsState } from '../prefs/prefsStore';
import { askStore } from '../session/ask';
import { documentSet, type DocumentSetState } from '../session/documentSet';
import { documentStore, type DocumentStoreState } from '../session/documentStore';
import { uiStore, type UiState } from '../session/uiStore';

export const useDoc = <T,>(select: (s: DocumentStoreState) => T): T => useStore(documentStore, select);
export const useDocSet = <T,>(select: (s: DocumentSetState) => T): T => useStore(documentSet, select);
export const useUi = <T,>(select: (s: UiState) => T): T => useStore(uiStore, select);
export const usePrefs = <T,>(select: (s: PrefsState) => T): T => useStore(prefsStore, select);
export const useAsk = () => useStore(askStore, (s) => s.request);

/** The lookup, re-rendering the caller when the interface language changes. */
export function useT(): typeof t {
  useStore(languageStore, (s) => s.lang);
  return t;
}
