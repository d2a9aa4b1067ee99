// The JSON view of the stage: loaded the first time it is shown, so the code
// editor is not part of the start-up bundle.
import { lazy } from 'react';
import { registerAction } from '../shell/actions';
import { registerStageView } from '../shell/Stage';
import { currentJsonEditor } from './current';

registerStageView(
  'json',
  lazy(() => import('./JsonView')),
);
registerAction('json-undo', () => {
  currentJsonEditor()?.undo();
});
registerAction('json-redo', () => {
  currentJsonEditor()?.redo();
});
