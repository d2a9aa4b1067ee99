// The inspector plugs itself into the workbench frame: the side panel's view and
// the course-languages dialog (loaded the first time it opens).
import { lazy } from 'react';
import { registerDialogView } from '../shell/dialogs';
import { registerStageView } from '../shell/Stage';
import { Inspector } from './Inspector';
import css from './inspector.css?inline';

if (typeof document !== 'undefined' && !document.getElementById('mirelto-inspector-style')) {
  const style = document.createElement('style');
  style.id = 'mirelto-inspector-style';
  style.textContent = css;
  document.head.appendChild(style);
}

registerStageView('inspector', Inspector);
registerDialogView(
  'languages',
  lazy(() => import('./LanguagesDialog').then((m) => ({ default: m.LanguagesDialog }))),
);
