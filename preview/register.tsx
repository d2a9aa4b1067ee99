// Plugs the preview into the workbench: the preview tab, the judgement probe, and
// the preview store following the document on screen.
import { onDocumentClosed, onDocumentSwitch } from '../workbench/session/documentSet';
import { registerStageView } from '../workbench/shell/Stage';
import previewCss from './preview.css?inline';
import { PreviewPanel } from './PreviewPanel';
import { previewOps } from './previewStore';

if (typeof document !== 'undefined') {
  const style = document.createElement('style');
  style.textContent = previewCss;
  document.head.appendChild(style);
}

registerStageView('preview', PreviewPanel);
onDocumentSwitch((doc) => previewOps.switchDocument(doc));
onDocumentClosed((doc) => {
  if (doc !== null) previewOps.dropDocument(doc);
});
