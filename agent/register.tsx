// The agent plugs its panel into the workbench's side panel.
import { lazy } from 'react';
import { loadChecker } from '../workbench/session/diagnostics';
import { registerDialogView } from '../workbench/shell/dialogs';

// The agent's tools report the checker's verdict, so the panel comes with the checker.
registerDialogView(
  'agent',
  lazy(() => Promise.all([import('./Panel'), loadChecker()]).then(([m]) => ({ default: m.AgentPanel }))),
);
