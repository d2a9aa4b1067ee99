// In a plain browser (the stand-in host), tests reach the stores through one
// window member; the desktop app never exposes it.
import { getHost } from '../host/host';
import { savePrefs, prefsStore } from '../prefs/prefsStore';
import { documentSet } from '../session/documentSet';
import { documentStore, docOps } from '../session/documentStore';
import { setTrail } from '../session/trail';
import { uiStore } from '../session/uiStore';

export function exposeForTests(): void {
  if (typeof window === 'undefined' || getHost().kind !== 'stand-in') return;
  (window as unknown as { __mireltoWorkbench?: unknown }).__mireltoWorkbench = {
    docOps,
    documentStore,
    documentSet,
    uiStore,
    prefsStore,
    savePrefs,
    setTrail,
  };
}
