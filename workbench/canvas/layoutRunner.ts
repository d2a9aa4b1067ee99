// Runs a requested automatic layout for the document on screen and writes its
// result: dropped when the document or the request changed meanwhile; a course that
// never had positions is laid out without an undo step and stays clean.
import { t } from '../prefs/i18n';
import { patchDocument } from '../session/documentSet';
import { documentStore, docOps } from '../session/documentStore';
import { notify } from './bridge';
import type { Size } from './items';
import { anyPositioned, computeLayout, type LayoutEngine } from './layout';

export type LayoutOutcome = 'done' | 'dropped' | 'failed';

export const FIT_AFTER_LAYOUT_MS = 80;

// Timeline marks for the benchmarks (cheap, and visible in the browser's profiler).
function mark(name: string): void {
  if (typeof performance !== 'undefined' && typeof performance.mark === 'function') performance.mark(name);
}

/** Resolves in a later task, after the browser has had its turn (input, drawing). */
export function nextTask(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

export async function runLayout(
  docId: string,
  request: number,
  sizes: ReadonlyMap<string, Size>,
  engine: LayoutEngine,
  onFit: () => void = () => docOps.fit(),
): Promise<LayoutOutcome> {
  const course = documentStore.getState().course;
  if (course == null) return 'dropped';
  const current = () => {
    const s = documentStore.getState();
    return s.docId === docId && s.layoutRequested === request;
  };
  let positions;
  mark('mirelto-layout-start');
  try {
    positions = await computeLayout(course, sizes, engine);
    mark('mirelto-layout-result');
  } catch (error) {
    if (!current()) return 'dropped';
    documentStore.setState({ layoutRequested: 0 });
    const detail = error instanceof Error ? error.message : String(error);
    notify(t('canvas.layoutFailed', { error: detail || '?' }), 'error');
    return 'failed';
  }
  if (!current()) return 'dropped';
  // The engine's answer is taken in one task, written and drawn in the next: together
  // they would hold the window for too long on a large course.
  await nextTask();
  if (!current()) return 'dropped';
  const s = documentStore.getState();
  if (!anyPositioned(s.course)) {
    const wasClean = s.course === s.savedCourse;
    docOps.setPositions(positions);
    const after = documentStore.getState();
    if (wasClean && after.course !== s.course) patchDocument(docId, { savedCourse: after.course });
  } else {
    docOps.setPositions(positions, true);
  }
  documentStore.setState({ layoutRequested: 0 });
  mark('mirelto-layout-written');
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => mark('mirelto-layout-drawn'));
  setTimeout(() => {
    mark('mirelto-layout-fit');
    onFit();
  }, FIT_AFTER_LAYOUT_MS);
  return 'done';
}
