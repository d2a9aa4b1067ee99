// In a plain browser (the stand-in host), tests and benchmarks reach the JSON
// editor on screen through one window member; the desktop app never exposes it.
import { getHost } from '../host/host';
import type { JsonEditor } from './jsonEditor';
import { lintText } from './jsonEditor';

export function exposeJsonForTests(editor: JsonEditor): void {
  if (typeof window === 'undefined' || getHost().kind !== 'stand-in') return;
  (window as unknown as { __mireltoJson?: unknown }).__mireltoJson = { editor, view: editor.view, lintText };
}
