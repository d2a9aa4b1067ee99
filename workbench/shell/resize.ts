// Side panel resizing: a grip on the panel's left edge; the width is clamped and
// saved in the preferences only when it changed.
import { createStore } from 'zustand/vanilla';

export const resizeStore = createStore<{ active: boolean }>(() => ({ active: false }));

export function clampWidth(width: number, min: number, max: number): number {
  return Math.min(max, Math.max(min, Math.round(width)));
}

export interface GripOptions {
  start: number;
  min: number;
  max: number;
  onWidth: (width: number) => void;
  onDone: (width: number, changed: boolean) => void;
}

/** Starts a drag from a primary-button press on a grip element. */
export function beginResize(e: PointerEvent, grip: HTMLElement, opts: GripOptions): void {
  if (e.button !== 0) return;
  e.preventDefault();
  const startX = e.clientX;
  let width = opts.start;
  try {
    grip.setPointerCapture(e.pointerId);
  } catch {
    // Capture is a convenience; the drag works without it.
  }
  resizeStore.setState({ active: true });
  grip.classList.add('active');
  const move = (ev: PointerEvent) => {
    if (ev.buttons === 0) {
      end();
      return;
    }
    width = clampWidth(opts.start + startX - ev.clientX, opts.min, opts.max);
    opts.onWidth(width);
  };
  const end = () => {
    grip.removeEventListener('pointermove', move);
    grip.removeEventListener('pointerup', end);
    grip.removeEventListener('pointercancel', end);
    grip.removeEventListener('lostpointercapture', end);
    grip.classList.remove('active');
    resizeStore.setState({ active: false });
    opts.onDone(width, width !== opts.start);
  };
  grip.addEventListener('pointermove', move);
  grip.addEventListener('pointerup', end);
  grip.addEventListener('pointercancel', end);
  grip.addEventListener('lostpointercapture', end);
}
