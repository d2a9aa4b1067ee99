// The workbench frame: toolbar, tabs, stage, panels, dialogs, keyboard and menu
// wiring, and the start sequence. Views and actions built elsewhere plug in here.
//
// How a folder plugs in: a file named register.ts (or .tsx) in workbench/<folder>/,
// preview/ or agent/ is loaded before the first render. From there:
// - registerStageView('canvas' | 'json' | 'preview' | 'inspector', View) puts a view
//   in the stage (a React.lazy view shows "…" while it loads);
// - registerDialogView('prefs' | 'languages' | 'probe' | 'agent', View) provides a
//   dialog (inside <Modal>) or the agent panel (shown in its resizable side panel);
// - registerAction(name, handler) gives the toolbar, keys and menu their action
//   (cut, copy, paste, delete, duplicate, insert, insert-palette, select-all,
//   clear-selection, json-undo, json-redo, export-player);
// - the session's registerFlush(fn) holds back typed text until the document changes.
export { App } from './App';
export { startWorkbench, openQueuedFiles } from './startup';
export { registerAction, runAction, hasAction, dialogOpen, isTextField, type PluggableAction } from './actions';
export { registerStageView, stageViews, type StageView } from './Stage';
export { registerDialogView, dialogViews, type PluggableView } from './dialogs';
export { Modal, type ModalSize } from './Modal';
export { SidePanel, type PanelKind } from './SidePanel';
export { dispatchMenu } from './menu';
export { sendMenuState } from './menuState';
export { useDoc, useDocSet, useUi, usePrefs, useT } from './hooks';
export { copyText } from './ProblemsPanel';
