// Plugs the preview into the workbench: the preview tab, the judgement probe, the
// preview store following the document on screen, and the "export-player" command.
import { lazy } from 'react';
import { onDocumentClosed, onDocumentSwitch } from '../workbench/session/documentSet';
import { documentStore } from '../workbench/session/documentStore';
import { t } from '../workbench/prefs/i18n';
import { registerAction } from '../workbench/shell/actions';
import { registerDialogView } from '../workbench/shell/dialogs';
import { registerStageView } from '../workbench/shell/Stage';
import previewCss from './preview.css?inline';
import { previewOps, previewStore } from './previewStore';
import { getHost } from '../workbench/host/host';
import { startTrailFeed } from './trailFeed';

if (typeof document !== 'undefined') {
  const style = document.createElement('style');
  style.textContent = previewCss;
  document.head.appendChild(style);
}

/** The course on screen, unsaved changes included, written as a standalone player where the author chooses. */
export async function exportCurrentCourse(): Promise<void> {
  const { course, path } = documentStore.getState();
  if (course == null) return;
  // The player template is large: it is loaded the first time it is needed.
  const [{ exportPlayer }, { PLAYER_TEMPLATE }] = await Promise.all([import('./export'), import('../player/generated/template')]);
  await exportPlayer({ course, path, host: getHost(), template: PLAYER_TEMPLATE, text: (key) => t(key) });
}

// The panel and the probe (with the player's frame code) load the first time they show.
registerStageView(
  'preview',
  lazy(() => import('./PreviewPanel').then((m) => ({ default: m.PreviewPanel }))),
);
registerDialogView(
  'probe',
  lazy(() => import('./ProbeDialog').then((m) => ({ default: m.ProbeDialog }))),
);
registerAction('export-player', exportCurrentCourse);
// Browser tests (stand-in host only) read the preview store through the window.
if (typeof window !== 'undefined' && getHost().kind === 'stand-in') {
  (window as unknown as { __mireltoPreview?: unknown }).__mireltoPreview = { previewStore, previewOps };
}
startTrailFeed();
onDocumentSwitch((doc) => previewOps.switchDocument(doc));
onDocumentClosed((doc) => {
  if (doc !== null) previewOps.dropDocument(doc);
});
