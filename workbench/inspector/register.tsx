// The inspector plugs itself into the workbench frame: the side panel's view and
// the course-languages dialog.
import { registerDialogView } from '../shell/dialogs';
import { registerStageView } from '../shell/Stage';
import { Inspector } from './Inspector';
import { LanguagesDialog } from './LanguagesDialog';
import css from './inspector.css?inline';

if (typeof document !== 'undefined' && !document.getElementById('mirelto-inspector-style')) {
  const style = document.createElement('style');
  style.id = 'mirelto-inspector-style';
  style.textContent = css;
  document.head.appendChild(style);
}

registerStageView('inspector', Inspector);
registerDialogView('languages', LanguagesDialog);
