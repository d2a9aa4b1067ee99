// The Map plugs itself into the workbench: the canvas view (loaded on first use,
// with the graph toolkit and its styles) and the edit actions of the toolbar, keys and menu.
import { lazy } from 'react';
import { isTextField, registerAction } from '../shell/actions';
import { registerStageView } from '../shell/Stage';

import { documentStore } from '../session/documentStore';
import { notify } from './bridge';
import {
  clearSelection,
  copySelection,
  cutSelection,
  deleteSelection,
  duplicateSelection,
  insertNode,
  pasteText,
  selectAll,
} from './commands';
import { togglePalette } from './Palette';
import canvasCss from './canvas.css?inline';
import { installStyle } from './styles';
import { renderCounts, resetRenderCounts } from './renderCounts';
import { getHost } from '../host/host';

installStyle('mirelto-canvas', canvasCss);

// In a plain browser (the stand-in host), benchmarks read the Map's render counts.
if (typeof window !== 'undefined' && getHost().kind === 'stand-in') {
  (window as unknown as { __mireltoCanvas?: unknown }).__mireltoCanvas = { renderCounts, resetRenderCounts };
}

registerStageView(
  'canvas',
  lazy(() => import('./Canvas')),
);

function clipboardFailed(error: unknown): void {
  notify(error instanceof Error && error.message ? error.message : String(error), 'error');
}

registerAction('insert', (type) => {
  if (type) insertNode(type);
});
registerAction('insert-palette', () => togglePalette());
registerAction('delete', () => deleteSelection());
registerAction('duplicate', () => {
  if (documentStore.getState().selection.nodes.length === 0) return;
  if (isTextField(document.activeElement)) return;
  duplicateSelection();
});
registerAction('select-all', () => selectAll());
registerAction('clear-selection', () => clearSelection());
registerAction('copy', async () => {
  const text = copySelection();
  if (text === null) return;
  try {
    await navigator.clipboard.writeText(text);
  } catch (error) {
    clipboardFailed(error);
  }
});
registerAction('cut', async () => {
  const text = copySelection();
  if (text === null) return;
  try {
    await navigator.clipboard.writeText(text);
  } catch (error) {
    clipboardFailed(error);
    return;
  }
  cutSelection();
});
registerAction('paste', async () => {
  let text: string;
  try {
    text = await navigator.clipboard.readText();
  } catch (error) {
    clipboardFailed(error);
    return;
  }
  if (!pasteText(text)) return;
});

