// Feeds the Map's trail from the preview store: the nodes the student visited, the
// current one, the edges taken with their reasons, and the forced judgements.
import { setTrail, type Trail } from '../workbench/session/trail';
import { currentState, previewStore, type PreviewState } from './previewStore';

/** The trail the Map draws for the live preview contents; null when there is nothing to draw. */
export function trailOfPreview(state: Pick<PreviewState, 'states' | 'steps' | 'forced'>): Trail | null {
  const current = currentState(state);
  const forced = Object.keys(state.forced);
  if (!current && forced.length === 0) return null;
  const history = Array.isArray(current?.history) ? current.history.filter((id): id is string => typeof id === 'string') : [];
  return {
    history,
    currentId: typeof current?.currentId === 'string' ? current.currentId : null,
    steps: state.steps.filter((s) => s.to !== null && s.edge >= 0).map((s) => ({ from: s.from, to: s.to as string, edge: s.edge, reason: s.reason })),
    forced,
  };
}

/** Keeps the trail store in step with the preview store; returns the unsubscription. */
export function startTrailFeed(): () => void {
  return previewStore.subscribe((now, before) => {
    if (now.doc === null) return;
    if (now.doc === before.doc && now.states === before.states && now.steps === before.steps && now.forced === before.forced) return;
    setTrail(now.doc, trailOfPreview(now));
  });
}
