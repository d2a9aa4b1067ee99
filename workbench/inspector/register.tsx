// The inspector plugs itself into the workbench frame: the side panel's view and
// the course-languages dialog, each loaded the first time it shows.
import { lazy } from 'react';
import { registerDialogView } from '../shell/dialogs';
import { registerStageView } from '../shell/Stage';
import css from './inspector.css?inline';

if (typeof document !== 'undefined' && !document.getElementById('mirelto-inspector-style')) {
  const style = document.createElement('style');
  style.id = 'mirelto-inspector-style';
  style.textContent = css;
  document.head.appendChild(style);
}

registerStageView(
  'inspector',
  lazy(() => import('./Inspector').then((m) => ({ default: m.Inspector }))),
);
registerDialogView(
  'languages',
  lazy(() => import('./LanguagesDialog').then((m) => ({ default: m.LanguagesDialog }))),
);
