// The document session: every open course (one live, the others parked), its undo
// history and diagnostics, the file flows, the question dialog and the UI state.
export * from './documentStore';
export * from './documentSet';
export * from './flows';
export * from './ask';
export * from './uiStore';
export { hostErrorMessage, mapHostMessage, KeyedError } from './hostErrors';
export { displayMessage, displayPlace, navigationTarget, reportLines, type Diagnostics, type Problem } from './diagnostics';
