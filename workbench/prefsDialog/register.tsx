// Plugs the preferences dialog into the workbench. It lives apart from the preferences
// themselves because it reads the AI service and the agent settings.
import { lazy } from 'react';
import { registerDialogView } from '../shell/dialogs';
import prefsCss from './prefs.css?inline';

if (typeof document !== 'undefined') {
  const style = document.createElement('style');
  style.textContent = prefsCss;
  document.head.appendChild(style);
}

// Loaded the first time it opens, with the AI service's and the agent's settings code.
registerDialogView(
  'prefs',
  lazy(() => import('./PrefsDialog').then((m) => ({ default: m.PrefsDialog }))),
);
