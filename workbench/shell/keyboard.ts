// The window's keyboard table: tab numbers, the accelerators the native menu
// would give when there is none, and the map's own keys.
import { nodeIds } from '../../course/model';
import { goToDocument } from '../session/documentSet';
import { documentStore } from '../session/documentStore';
import { dialogOpen, isTextField, runAction } from './actions';
import { dispatchMenu } from './menu';

export interface KeyInput {
  key: string;
  code?: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

/** The menu action a key press stands for when there is no native menu, or null. */
export function acceleratorAction(e: KeyInput, inTextField: boolean): string | null {
  const mod = e.ctrlKey || e.metaKey;
  if (!mod) return null;
  const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
  if (e.ctrlKey && key === 'Tab' && !e.altKey) return e.shiftKey ? 'prev-tab' : 'next-tab';
  if (e.altKey) {
    if (!e.shiftKey && (key === '0' || e.code === 'Digit0' || e.code === 'Numpad0')) return 'sidebar';
    return null;
  }
  if (e.shiftKey) {
    switch (key) {
      case 'a':
        return 'agent';
      case 's':
        return 'save-as';
      case 'z':
        return inTextField ? null : 'redo';
      case 'l':
        return 'layout';
      case 'm':
        return 'problems';
      default:
        return null;
    }
  }
  switch (key) {
    case 'n':
      return 'new';
    case 'o':
      return 'open';
    case 's':
      return 'save';
    case 'z':
      return inTextField ? null : 'undo';
    case 'd':
      return inTextField ? null : 'duplicate';
    case '0':
      return 'fit';
    case 'm':
      return 'tab-canvas';
    case 'j':
      return 'tab-json';
    case 'p':
      return 'tab-preview';
    case ',':
      return 'prefs';
    default:
      return null;
  }
}

export function handleKeyDown(e: KeyboardEvent, nativeMenu: boolean): void {
  const mod = e.ctrlKey || e.metaKey;
  // 1. Ctrl+1…9 go to a tab (by the key's character, or its place on layouts without digits).
  const digit = /^[1-9]$/.test(e.key) ? e.key : /^Digit[1-9]$/.test(e.code ?? '') ? e.code.slice(5) : null;
  if (mod && !e.altKey && !e.shiftKey && digit) {
    e.preventDefault();
    if (!dialogOpen()) goToDocument(Number(digit));
    return;
  }
  const target = (e.target instanceof Element ? e.target : null) ?? document.activeElement;
  const inText = isTextField(target);
  // 2. The accelerators, when the native menu does not give them.
  if (!nativeMenu) {
    const action = acceleratorAction(e, inText);
    if (action) {
      e.preventDefault();
      void dispatchMenu(action);
      return;
    }
  }
  // 3. The map's keys.
  const doc = documentStore.getState();
  if (doc.course == null || doc.tab !== 'canvas' || dialogOpen() || inText) return;
  if (e.key === 'Backspace' || e.key === 'Delete') {
    e.preventDefault();
    runAction('delete');
  } else if (e.key === 'Escape') {
    e.preventDefault();
    if (!runAction('clear-selection')) documentStore.setState({ selection: { nodes: [], edge: null } });
  } else if (mod && !e.altKey && !e.shiftKey && e.key.toLowerCase() === 'a') {
    e.preventDefault();
    if (!runAction('select-all')) documentStore.setState({ selection: { nodes: nodeIds(doc.course), edge: null } });
  }
}
