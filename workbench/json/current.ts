// The JSON editor on screen, if any: the shell sends undo and redo to it while it
// has the focus. Kept apart from the editor itself so the start-up code stays small.

export interface CurrentJsonEditor {
  undo(): boolean;
  redo(): boolean;
}

let current: CurrentJsonEditor | null = null;

export function setCurrentJsonEditor(editor: CurrentJsonEditor): void {
  current = editor;
}

/** Drops the reference only when it still points to this editor. */
export function clearCurrentJsonEditor(editor: CurrentJsonEditor): void {
  if (current === editor) current = null;
}

export function currentJsonEditor(): CurrentJsonEditor | null {
  return current;
}
