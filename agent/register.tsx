// The agent plugs its panel into the workbench's side panel.
import { lazy } from 'react';
import { registerDialogView } from '../workbench/shell/dialogs';

registerDialogView(
  'agent',
  lazy(() => import('./Panel').then((m) => ({ default: m.AgentPanel }))),
);
