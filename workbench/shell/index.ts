// The workbench frame: toolbar, tabs, stage, panels, dialogs, keyboard and menu
// wiring, and the start sequence. Views and actions built elsewhere plug in here.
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
