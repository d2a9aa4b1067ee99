// What the Map shares with the rest of the workbench while it is on screen: the
// centre of its visible area (used by paste), and short notices to the author.
import { createStore } from 'zustand/vanilla';
import type { Point } from './items';

let centreProvider: (() => Point) | null = null;

/** The canvas publishes (or, with null, withdraws) the centre of its visible area in graph coordinates. */
export function publishVisibleCentre(provider: (() => Point) | null): void {
  centreProvider = provider;
}

export function canvasVisibleCentre(): Point | null {
  try {
    return centreProvider ? centreProvider() : null;
  } catch {
    return null;
  }
}

export interface Notice {
  text: string;
  kind: 'info' | 'error';
  at: number;
}

export const noticeStore = createStore<{ notice: Notice | null }>(() => ({ notice: null }));

export function notify(text: string, kind: Notice['kind'] = 'info'): void {
  noticeStore.setState({ notice: { text, kind, at: Date.now() } });
}

export function clearNotice(): void {
  noticeStore.setState({ notice: null });
}
