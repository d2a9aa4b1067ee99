// The student's path from the preview, per document: which nodes were visited,
// which one is current, which edges were taken and why, which judgements are forced.
// The preview writes it with setTrail; the Map draws it for the document on screen.
import { createStore } from 'zustand/vanilla';
import { onDocumentClosed } from './documentSet';

export interface TrailStep {
  from: string;
  to: string;
  /** Index of the edge taken in the course's `edges`. */
  edge: number;
  reason: string;
}

export interface Trail {
  /** Visited node ids, oldest first (the player's `history`). */
  history: readonly string[];
  currentId: string | null;
  steps: readonly TrailStep[];
  /** Judgement nodes whose outcome the preview forces. */
  forced: readonly string[];
}

export interface TrailState {
  byDoc: Readonly<Record<string, Trail>>;
}

export const trailStore = createStore<TrailState>(() => ({ byDoc: {} }));

/** Sets (or, with null, clears) the trail of a document. */
export function setTrail(docId: string, trail: Trail | null): void {
  const byDoc = { ...trailStore.getState().byDoc };
  if (trail) byDoc[docId] = trail;
  else delete byDoc[docId];
  trailStore.setState({ byDoc });
}

export function trailOf(docId: string | null): Trail | null {
  return docId ? (trailStore.getState().byDoc[docId] ?? null) : null;
}

onDocumentClosed((docId) => {
  if (docId && trailStore.getState().byDoc[docId]) setTrail(docId, null);
});
