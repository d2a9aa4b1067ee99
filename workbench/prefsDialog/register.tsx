// Plugs the preferences dialog into the workbench. It lives apart from the preferences
// themselves because it reads the AI service and the agent settings.
import { registerDialogView } from '../shell/dialogs';
import prefsCss from './prefs.css?inline';
import { PrefsDialog } from './PrefsDialog';

if (typeof document !== 'undefined') {
  const style = document.createElement('style');
  style.textContent = prefsCss;
  document.head.appendChild(style);
}

registerDialogView('prefs', PrefsDialog);
