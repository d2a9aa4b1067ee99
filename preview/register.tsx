// Plugs the preview into the workbench: the preview tab, the judgement probe, and
// the preview store following the document on screen.
import { onDocumentClosed, onDocumentSwitch } from '../workbench/session/documentSet';
import { registerDialogView } from '../workbench/shell/dialogs';
import { registerStageView } from '../workbench/shell/Stage';
import { ProbeDialog } from './ProbeDialog';
import previewCss from './preview.css?inline';
import { PreviewPanel } from './PreviewPanel';
import { previewOps, previewStore } from './previewStore';
import { getHost } from '../workbench/host/host';
import { startTrailFeed } from './trailFeed';

if (typeof document !== 'undefined') {
  const style = document.createElement('style');
  style.textContent = previewCss;
  document.head.appendChild(style);
}

registerStageView('preview', PreviewPanel);
registerDialogView('probe', ProbeDialog);
// Browser tests (stand-in host only) read the preview store through the window.
if (typeof window !== 'undefined' && getHost().kind === 'stand-in') {
  (window as unknown as { __mireltoPreview?: unknown }).__mireltoPreview = { previewStore, previewOps };
}
startTrailFeed();
onDocumentSwitch((doc) => previewOps.switchDocument(doc));
onDocumentClosed((doc) => {
  if (doc !== null) previewOps.dropDocument(doc);
});
