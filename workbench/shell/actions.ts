// Workbench commands shared by the toolbar, the keyboard and the native menu.
// Views that arrive later (canvas, preview, export) plug their handlers in here.
import { createStore } from 'zustand/vanilla';
import { askStore } from '../session/ask';
import { documentStore, docOps } from '../session/documentStore';
import { uiStore } from '../session/uiStore';
import { savePrefs } from '../prefs/prefsStore';

export type PluggableAction =
  | 'export-player'
  | 'duplicate'
  | 'delete'
  | 'insert'
  | 'cut'
  | 'copy'
  | 'paste'
  | 'select-all'
  | 'clear-selection'
  | 'insert-palette'
  | 'json-undo'
  | 'json-redo';

type Handler = (arg?: string) => void | Promise<unknown>;
const handlers = new Map<PluggableAction, Handler>();

/** The names of the registered actions, for controls that enable themselves on them. */
export const actionRegistry = createStore<{ names: ReadonlySet<PluggableAction> }>(() => ({ names: new Set() }));

function publish(): void {
  actionRegistry.setState({ names: new Set(handlers.keys()) });
}

/** A view registers what an action does; returns the unregistration. */
export function registerAction(name: PluggableAction, handler: Handler): () => void {
  handlers.set(name, handler);
  publish();
  return () => {
    if (handlers.get(name) === handler) {
      handlers.delete(name);
      publish();
    }
  };
}

export function hasAction(name: PluggableAction): boolean {
  return handlers.has(name);
}

export function runAction(name: PluggableAction, arg?: string): boolean {
  const handler = handlers.get(name);
  if (!handler) return false;
  try {
    const out = handler(arg);
    if (out && typeof (out as Promise<unknown>).catch === 'function') {
      (out as Promise<unknown>).catch((error) => console.error(`${name} failed`, error));
    }
  } catch (error) {
    console.error(`${name} failed`, error);
  }
  return true;
}

export function hasDocument(): boolean {
  return documentStore.getState().course != null;
}

/** A dialog counts as open when a modal is set or a question is pending. */
export function dialogOpen(): boolean {
  return uiStore.getState().modal !== null || askStore.getState().request !== null;
}

export function sidebarCommand(): void {
  if (!hasDocument()) return;
  const ui = uiStore.getState();
  if (ui.agent) {
    uiStore.setState({ agent: false, inspector: false });
    return;
  }
  if (documentStore.getState().tab === 'preview') uiStore.setState({ previewSide: !ui.previewSide });
  else uiStore.setState({ inspector: !ui.inspector });
}

export function sidebarPressed(): boolean {
  const ui = uiStore.getState();
  if (ui.agent) return true;
  return documentStore.getState().tab === 'preview' ? ui.previewSide : ui.inspector;
}

export function agentCommand(): void {
  if (!hasDocument()) return;
  uiStore.setState({ agent: !uiStore.getState().agent });
}

export function problemsCommand(): void {
  uiStore.setState({ bottom: uiStore.getState().bottom === 'problems' ? null : 'problems' });
}

export async function clearRecent(): Promise<void> {
  await savePrefs({ recent: [] });
}

/** A text field: an input, a text area, a selector, an editable region, or the JSON editor. */
export function isTextField(el: Element | null | undefined): boolean {
  if (!el || typeof (el as HTMLElement).closest !== 'function') return false;
  const tag = el.tagName;
  if (tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT') return true;
  if ((el as HTMLElement).isContentEditable) return true;
  return (el as HTMLElement).closest('[data-json-editor], .cm-editor, [contenteditable="true"]') !== null;
}

export function inJsonEditor(el: Element | null | undefined): boolean {
  if (!el || typeof (el as HTMLElement).closest !== 'function') return false;
  return (el as HTMLElement).closest('[data-json-editor], .cm-editor') !== null;
}

/** Undo or redo, routed to the JSON editor, the focused text field or the document. */
export function historyCommand(kind: 'undo' | 'redo'): void {
  const el = typeof document === 'undefined' ? null : document.activeElement;
  if (inJsonEditor(el)) {
    if (runAction(kind === 'undo' ? 'json-undo' : 'json-redo')) return;
  }
  if (isTextField(el)) {
    document.execCommand(kind);
    return;
  }
  if (kind === 'undo') docOps.undo();
  else docOps.redo();
}
